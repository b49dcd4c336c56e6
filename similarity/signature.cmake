# Image signatures, their reduction from image files and their correlation.
set(GLANOIR_SIGNATURE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/correlation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preparedsignature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reduceimage.cpp
)
target_sources(glanoir_similarity PRIVATE ${GLANOIR_SIGNATURE_SOURCES})
# Scores are compared bit for bit between the plain and the vector paths: no fused
# multiply-add may change the rounding of one of them.
set_source_files_properties(${GLANOIR_SIGNATURE_SOURCES} PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
