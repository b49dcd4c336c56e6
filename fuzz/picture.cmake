glanoir_add_fuzzer(picture_fuzz picture_fuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/corpus/picture glanoir_platform)
