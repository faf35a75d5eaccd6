# Throughput of the FTP back end against the curl command line (and lftp for
# SFTP) on the same servers: bench/backend_compare.sh drives both. Not in CTest.
add_executable(bench_backend_transfer ${CMAKE_CURRENT_SOURCE_DIR}/backend_transfer.cpp)
target_include_directories(bench_backend_transfer PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_backend_transfer PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(bench_backend_transfer tarnholm-ftp)

# A listing on one connection number while another sends, against an idle
# listing in the same run (bench_backend_parallel PROTOCOL PORT USER PASSWORD
# SIZE_MIB, with the back end's folder on LD_LIBRARY_PATH). Not in CTest.
find_package(Threads REQUIRED)
add_executable(bench_backend_parallel ${CMAKE_CURRENT_SOURCE_DIR}/backend_parallel.cpp)
target_include_directories(bench_backend_parallel PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_backend_parallel PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
add_dependencies(bench_backend_parallel tarnholm-ftp)
