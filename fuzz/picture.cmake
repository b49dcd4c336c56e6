glanoir_add_fuzzer(picture_fuzz picture_fuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/corpus/picture glanoir_platform)
glanoir_add_fuzzer(jpegdc_fuzz jpegdc_fuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/corpus/jpegdc glanoir_platform)
