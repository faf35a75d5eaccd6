# The decrypt page's speed in headless Chromium against tarnholm-crypt on the
# same 100 MiB file, measured side by side. Run by hand, not part of CTest:
#   bench_share_page [SIZE_MIB] [ROUNDS]
add_executable(bench_share_page share_page_bench.cpp)
target_link_libraries(bench_share_page PRIVATE tarnholm-sharesite Qt6::Core)
target_compile_definitions(bench_share_page PRIVATE
  TARNHOLM_SHARE_PAGE="${CMAKE_SOURCE_DIR}/share/tarnholm-share.html"
  TARNHOLM_CRYPT_BIN="$<TARGET_FILE:tarnholm-crypt>")
set_target_properties(bench_share_page PROPERTIES AUTOMOC OFF)
add_dependencies(bench_share_page tarnholm-crypt)
