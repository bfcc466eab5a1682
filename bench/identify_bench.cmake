# Runs VELNARO's initialisation under QKCMCORE.DLL; both are found beside the
# program.
target_link_libraries(${name} PRIVATE runtime)
add_dependencies(${name} core_module velnaro_module)
