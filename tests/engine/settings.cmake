glanoir_add_gtest(settings_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialsettings_test.cpp
  LIBS glanoir_engine)
