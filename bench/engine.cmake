# The engine's throughput against a plain copy of the same text (bench/run-engine.sh).
add_executable(velmarin_engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
target_link_libraries(velmarin_engine_bench PRIVATE velmarin_engine benchmark::benchmark)
