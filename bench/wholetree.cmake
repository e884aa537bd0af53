# The whole-tree benchmark of velmarin-cli (run-wholetree.sh): its tree
# generator and the in-process read baseline.
add_executable(velmarin_wholetree
  ${CMAKE_CURRENT_LIST_DIR}/wholetree/WholeTree.cpp ${CMAKE_CURRENT_LIST_DIR}/tree/TreeGen.cpp)
target_link_libraries(velmarin_wholetree PRIVATE velmarin_compile_options)
add_dependencies(velmarin_wholetree velmarin-cli)
