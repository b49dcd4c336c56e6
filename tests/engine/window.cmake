# The main window's commands, workers and periodic refresh, headless.
glanoir_add_gtest(window_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/window_commands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_lists_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_testutil.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_workers_test.cpp
  LIBS glanoir_engine glanoir_testservers)
