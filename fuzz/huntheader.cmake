glanoir_add_fuzzer(huntheader_fuzz huntheader_fuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/corpus/huntheader glanoir_engine)
