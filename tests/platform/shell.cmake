# Shell open and program start tests, with real child processes.
glanoir_add_gtest(shell_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/shellopen_test.cpp LIBS glanoir_platform)
