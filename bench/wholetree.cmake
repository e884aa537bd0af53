# The whole-tree benchmark of velmarin-cli (run-wholetree.sh): a tree generator.
add_executable(velmarin_wholetree_gen
  ${CMAKE_CURRENT_LIST_DIR}/wholetree/GenerateTree.cpp ${CMAKE_CURRENT_LIST_DIR}/tree/TreeGen.cpp)
target_link_libraries(velmarin_wholetree_gen PRIVATE velmarin_compile_options)
add_dependencies(velmarin_wholetree_gen velmarin-cli)
