# The system's memory status and the free-memory gauge.
target_sources(glanoir_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/memorystatus.cpp)
