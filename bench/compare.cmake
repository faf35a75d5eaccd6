# Comparing two trees of 10,000 entries each, and planning their synchronisation:
# bench_compare prints the times
# against sorting the same paths in this run. Not in CTest.
add_executable(bench_compare ${CMAKE_CURRENT_SOURCE_DIR}/compare_bench.cpp)
target_include_directories(bench_compare PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_compare PRIVATE tarnholm_ftp_rules)
set_target_properties(bench_compare PROPERTIES AUTOMOC OFF)
