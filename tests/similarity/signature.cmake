glanoir_add_gtest(similarity_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bmp_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/correlate_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/preparedsignature_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reduceimage_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/signature_samples.cpp
  LIBS glanoir_similarity)
