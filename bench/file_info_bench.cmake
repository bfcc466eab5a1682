# The file information record of the system-information library.
target_link_libraries(${name} PRIVATE sysinfo)
