# The memory of a server tree walk over a very wide folder, against the
# scripted backend: bench_tree_walk prints its peak against the goal. Not in CTest.
add_executable(bench_tree_walk ${CMAKE_CURRENT_SOURCE_DIR}/tree_walk_bench.cpp)
target_include_directories(bench_tree_walk PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_tree_walk PRIVATE tarnholm_ftp_engine)
add_dependencies(bench_tree_walk fake-ftp)
target_compile_definitions(bench_tree_walk PRIVATE TARNHOLM_FAKE_FTP="$<TARGET_FILE:fake-ftp>")
