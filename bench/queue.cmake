# The queue window with 10,000 items: building its rows against a plain fill
# of the same rows, and what one changed item costs. Not in CTest.
add_executable(bench_queue_window ${CMAKE_CURRENT_SOURCE_DIR}/queue_window_bench.cpp)
target_include_directories(bench_queue_window PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_queue_window PRIVATE tarnholm_ftp_queue Qt6::Widgets)
set_target_properties(bench_queue_window PROPERTIES AUTOMOC OFF)
