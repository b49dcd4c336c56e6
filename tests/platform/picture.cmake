glanoir_add_gtest(picture_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/picture_fixtures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bitmap24_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bmp_codec_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gif_codec_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jpeg_codec_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jpegdc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jpegdcparts_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_codec_test.cpp
  LIBS glanoir_platform)
