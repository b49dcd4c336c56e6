# The memory status reader and the free-memory gauge.
glanoir_add_gtest(memory_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/memorystatus_test.cpp LIBS glanoir_platform)

if(GLANOIR_FUZZ)
  add_executable(memory_fuzz ${CMAKE_CURRENT_LIST_DIR}/memory_fuzz.cpp)
  glanoir_target_defaults(memory_fuzz)
  target_compile_options(memory_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(memory_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(memory_fuzz PRIVATE glanoir_platform)
endif()
