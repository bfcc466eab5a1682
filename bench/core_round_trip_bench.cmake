# Drives QKCMCORE.DLL through its exports; the modules are found beside the
# program.
target_link_libraries(${name} PRIVATE runtime)
add_dependencies(${name} core_module)
