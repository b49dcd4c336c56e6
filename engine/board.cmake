# The thumbnail board: tiles, layout, scrolling, cursors, and its window-less view.
target_sources(glanoir_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/board.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boardlayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boardmemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boardmouse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boardscroll.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boardtile.cpp
)
