# HTTP client tests, against real servers and a real proxy on 127.0.0.1.

if(NOT TARGET PkgConfig::CPPHTTPLIB)
  # GLOBAL: other test folders link the test servers, and through them cpp-httplib.
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
endif()

# Servers and proxy for any test that needs the network; engine tests link them too.
add_library(glanoir_testservers STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cannedserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testproxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testserver.cpp
)
glanoir_target_defaults(glanoir_testservers)
target_include_directories(glanoir_testservers PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(glanoir_testservers PUBLIC PkgConfig::CPPHTTPLIB OpenSSL::SSL OpenSSL::Crypto
                                                 Threads::Threads)

glanoir_add_gtest(http_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/httpclient_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpfilesink_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpproxy_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/httpshare_test.cpp
  LIBS glanoir_platform glanoir_testservers)
