# The conversion for a console lives with the program's standard streams.
target_link_libraries(${name} PRIVATE host_common)
