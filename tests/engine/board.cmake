glanoir_add_gtest(board_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/board_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/board_scroll_test.cpp
  LIBS glanoir_engine)
