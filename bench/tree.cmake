# The tree benchmark: a generated project tree processed end to end (run-tree.sh).
add_executable(velmarin_tree_bench
  ${CMAKE_CURRENT_LIST_DIR}/tree/TreeBench.cpp ${CMAKE_CURRENT_LIST_DIR}/tree/TreeGen.cpp)
target_link_libraries(velmarin_tree_bench PRIVATE velmarin_processing benchmark::benchmark)
