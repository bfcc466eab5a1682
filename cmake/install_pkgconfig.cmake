# Run by cmake --install (cmake/install.cmake): writes velnaro.pc for the
# prefix being installed to, from the template the configure step made
# (VELNARO_PC_TEMPLATE, its prefix left as @velnaro_pc_prefix@), into
# VELNARO_PC_FOLDER below that prefix. The prefix is written plain: absolute,
# without "." or ".." or a trailing slash.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE velnaro_pc_prefix)
if(velnaro_pc_prefix MATCHES "^(/.*[^/])/+$")
  set(velnaro_pc_prefix "${CMAKE_MATCH_1}")
endif()
set(velnaro_pc "$ENV{DESTDIR}${velnaro_pc_prefix}/${VELNARO_PC_FOLDER}/velnaro.pc")
message(STATUS "Installing: ${velnaro_pc}")
configure_file("${VELNARO_PC_TEMPLATE}" "${velnaro_pc}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${velnaro_pc}")
