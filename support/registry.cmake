target_sources(glanoir_support PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/lstconf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/versioninfo.cpp
)
