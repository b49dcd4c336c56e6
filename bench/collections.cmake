add_executable(build_bench ${CMAKE_CURRENT_LIST_DIR}/build_bench.cpp)
glanoir_target_defaults(build_bench)
target_link_libraries(build_bench PRIVATE glanoir_collections benchmark::benchmark)
