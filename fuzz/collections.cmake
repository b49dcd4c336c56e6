glanoir_add_fuzzer(index_fuzz index_fuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/corpus/index glanoir_collections)
