glanoir_add_fuzzer(registry_fuzz registry_fuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/corpus/registry glanoir_support)
