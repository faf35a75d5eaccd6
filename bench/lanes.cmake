# The transfer queue's lanes through the program's commands: a folder of many
# small files up and down with 1 and 4 lanes against lftp's mirror, and a
# listing on the browsing connection while 4 lanes move large files:
# bench/lanes_compare.sh. Not in CTest.
add_executable(bench_queue_lanes ${CMAKE_CURRENT_SOURCE_DIR}/queue_lanes_bench.cpp)
target_include_directories(bench_queue_lanes PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_queue_lanes PRIVATE tarnholm_ftp)
add_dependencies(bench_queue_lanes tarnholm-ftp)
