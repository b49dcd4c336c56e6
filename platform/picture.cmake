# Picture codecs and 24-bit bitmaps of the platform layer.
set(GLANOIR_PICTURE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bitmap24.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmpcodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gifcodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpegcodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpegdc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpegdcbits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpegdchuffman.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpegdcpixels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picturecodec.cpp
)
target_sources(glanoir_platform PRIVATE ${GLANOIR_PICTURE_SOURCES})
target_link_libraries(glanoir_platform PUBLIC JPEG::JPEG GIF::GIF)
if(GLANOIR_FUZZ AND GLANOIR_SANITIZE)
  # Coverage feedback for the fuzzer inside our own readers (the C libraries are not
  # instrumented); the sanitizer runtime supplies the hooks to the other programs.
  set_source_files_properties(${GLANOIR_PICTURE_SOURCES}
    PROPERTIES COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
endif()
