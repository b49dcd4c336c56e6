# HTTP client: a thin layer over libcurl.
target_sources(glanoir_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/curlglobal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/curltransfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/httpclient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/httpclientpool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/httpfilesink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/httpresult.cpp
  ${CMAKE_CURRENT_LIST_DIR}/httpshare.cpp
)
target_link_libraries(glanoir_platform PUBLIC CURL::libcurl)
