glanoir_add_gtest(registry_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lstconf_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/versioninfo_test.cpp
  LIBS glanoir_support)
