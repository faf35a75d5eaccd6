# The system calls behind their plain headers: what a port must keep.
tarnholm_add_test(NAME platform SOURCES platform_test.cpp LIBS tarnholm_platform)
set_target_properties(test_platform PROPERTIES AUTOMOC OFF)
