# The main window's commands, download workers and periodic refresh, without Qt.
target_sources(glanoir_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cyclique.cpp
  ${CMAKE_CURRENT_LIST_DIR}/huntcommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/huntcommandsdates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listanalysis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workers.cpp
)
