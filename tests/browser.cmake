# The decrypt page in Debian's Chromium (headless), against a web server on
# 127.0.0.1 and files that tarnholm-crypt encrypted.
add_library(tarnholm-sharesite STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/support/DevToolsPipe.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/ShareSite.cpp)
target_include_directories(tarnholm-sharesite PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tarnholm-sharesite PUBLIC Qt6::Core)
set_target_properties(tarnholm-sharesite PROPERTIES AUTOMOC OFF)

tarnholm_add_test(NAME browser SOURCES browser_share_test.cpp LIBS tarnholm-sharesite LABELS browser)
target_compile_definitions(test_browser PRIVATE
  TARNHOLM_SHARE_PAGE="${CMAKE_SOURCE_DIR}/share/tarnholm-share.html"
  TARNHOLM_CRYPT_BIN="$<TARGET_FILE:tarnholm-crypt>")
set_target_properties(test_browser PROPERTIES AUTOMOC OFF)
add_dependencies(test_browser tarnholm-crypt)
