# Opening documents and addresses with the default handler, starting chosen programs.
target_sources(glanoir_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/shellopen.cpp)
