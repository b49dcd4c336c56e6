target_sources(glanoir_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dialsettings.cpp)
