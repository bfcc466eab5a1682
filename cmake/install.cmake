# What `cmake --install` puts where (cmake/install_layout.cmake names the
# folders), the system-information library for other programs, and the
# packages CPack makes of it: a .deb on Linux, a .zip on Windows.

# --- The program, its modules and the platform library ---------------------

set(velnaro_installed_modules core_module velnaro_module riradavi)
if(TARGET qzsample)
  # The sample machine's registry lists it as VELNARO's child.
  list(APPEND velnaro_installed_modules qzsample)
endif()

if(WIN32)
  # DLLs and the program in one folder; no import library is of use to
  # anyone, since every module is loaded by name at run time.
  install(TARGETS velnaro ${velnaro_installed_modules}
          RUNTIME DESTINATION ${VELNARO_INSTALL_PROGRAMDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT import_libraries EXCLUDE_FROM_ALL)
else()
  # No run path: each binary names the libraries of ours it needs by
  # "$ORIGIN/" (platform/CMakeLists.txt): the platform library in the folder
  # above the program's, which is the library folder (VELNARO.dll finds
  # riradavi.dll beside it), so the tree may be unpacked anywhere, one file
  # of the library serves the program, its modules and other programs, and
  # the loader looks in no folder in vain: the system's libraries come from
  # its cache at once. The build tree is linked the same way, never
  # rewritten at install.
  set_target_properties(velnaro ${velnaro_installed_modules} platform_library PROPERTIES
                        INSTALL_RPATH "" BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS velnaro ${velnaro_installed_modules}
          RUNTIME DESTINATION ${VELNARO_INSTALL_PROGRAMDIR}
          LIBRARY DESTINATION ${VELNARO_INSTALL_PROGRAMDIR})
  # The program is called by its link in the binaries folder; the system
  # resolves the link for the program's own path, so the modules are still
  # found beside the real file.
  file(RELATIVE_PATH velnaro_link_target ${CMAKE_INSTALL_FULL_BINDIR}
       ${CMAKE_INSTALL_FULL_LIBDIR}/velnaro/velnaro)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/velnaro\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(REMOVE \"\${link}\")
    message(STATUS \"Installing: \${link} -> ${velnaro_link_target}\")
    file(CREATE_LINK \"${velnaro_link_target}\" \"\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")")
endif()

# --- Data and documentation ---------------------------------------------------

# A placeholder address in a reserved domain until the project has one of its
# own to be reached at; a packager names theirs.
set(VELNARO_PACKAGE_CONTACT "VELNARO developers <velnaro@orvanta.example>" CACHE STRING
    "The package's maintainer, as \"Name <address>\"")

# The embedded default machine. On Windows nothing serves it by default (the
# machine is the system); it is there as a machine to name in the settings
# (SmbiosDump, FirmwareImage) and to copy to a Linux workstation.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/machines/sample/ DESTINATION ${VELNARO_INSTALL_SAMPLEDIR}
        PATTERN ".gitattributes" EXCLUDE)
if(WIN32)
  # What a Windows user reads and runs first lies beside the program: this
  # manual, the registry keys that install the module, and the manual page
  # as text (Windows has no man), made from the Windows program's own
  # command table: velnaro-manual.exe writes the page under the build's Wine
  # machine, as the test programs are listed, and man renders it.
  add_executable(velnaro_manual ${CMAKE_SOURCE_DIR}/host/velnaro/manual_main.cpp)
  set_target_properties(velnaro_manual PROPERTIES OUTPUT_NAME velnaro-manual)
  target_link_libraries(velnaro_manual PRIVATE velnaro_cli)
  velnaro_string_table(velnaro_manual)
  find_program(VELNARO_MAN man)
  if(NOT VELNARO_MAN)
    message(FATAL_ERROR "The manual page's text for the .zip is made with man: install the "
                        "package man-db")
  endif()
  set(velnaro_manual_text ${CMAKE_BINARY_DIR}/share/velnaro.txt)
  add_custom_command(OUTPUT ${velnaro_manual_text}
    COMMAND ${CMAKE_COMMAND} -DRUNNER=${CMAKE_BINARY_DIR}/wine-run
            -DPROGRAM=$<TARGET_FILE:velnaro_manual> -DMAN=${VELNARO_MAN}
            -DOUTPUT=${velnaro_manual_text} -P ${CMAKE_SOURCE_DIR}/cmake/manual_text.cmake
    DEPENDS velnaro_manual ${CMAKE_SOURCE_DIR}/cmake/manual_text.cmake
    COMMENT "Making the manual page's text from the command table")
  add_custom_target(velnaro_manual_text ALL DEPENDS ${velnaro_manual_text})
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/machines/windows/velnaro.reg
                ${velnaro_manual_text} DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # What a Debian system keeps beside every package's documentation: who
  # holds the rights in what it installs, in the machine-readable format, and
  # the changes, in the Debian changelog format, compressed as the system's
  # are (the most, with no name or time in the header, so the same source
  # gives the same file).
  configure_file(${CMAKE_SOURCE_DIR}/cmake/deb/copyright.in ${CMAKE_BINARY_DIR}/deb/copyright @ONLY)
  find_program(VELNARO_GZIP gzip REQUIRED)
  set(velnaro_changelog ${CMAKE_BINARY_DIR}/deb/changelog.gz)
  add_custom_command(OUTPUT ${velnaro_changelog}
    COMMAND ${VELNARO_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/cmake/deb/changelog > ${velnaro_changelog}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/deb/changelog
    COMMENT "Compressing the changelog")
  add_custom_target(velnaro_changelog ALL DEPENDS ${velnaro_changelog})
  install(FILES ${CMAKE_BINARY_DIR}/deb/copyright ${velnaro_changelog}
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# --- The system-information library ------------------------------------------

# One archive of the folders that exchange no packets, over the platform
# library they call.
set(velnaro_library_folders cpu sysinfo)
if(TARGET props)
  list(APPEND velnaro_library_folders props)
endif()
set(velnaro_library_objects)
foreach(folder ${velnaro_library_folders})
  list(APPEND velnaro_library_objects $<TARGET_OBJECTS:${folder}>)
endforeach()
add_library(velnaro_sysinfo STATIC ${velnaro_library_objects})
add_dependencies(velnaro_sysinfo ${velnaro_library_folders})
set_target_properties(velnaro_sysinfo PROPERTIES EXPORT_NAME sysinfo LINKER_LANGUAGE CXX)
target_include_directories(velnaro_sysinfo PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
                           $<INSTALL_INTERFACE:${VELNARO_INSTALL_INCLUDEDIR}>)
target_compile_features(velnaro_sysinfo PUBLIC cxx_std_20)
# Other programs link the library under its own name (on Linux the file
# that is loaded, not the one this tree's binaries link; both are one).
if(TARGET platform_library)
  set(velnaro_exported_platform platform_library)
else()
  set(velnaro_exported_platform platform)
endif()
target_link_libraries(velnaro_sysinfo PUBLIC $<BUILD_INTERFACE:platform>
                      $<INSTALL_INTERFACE:velnaro::platform>)

install(TARGETS velnaro_sysinfo ${velnaro_exported_platform} EXPORT velnaroTargets
        ARCHIVE DESTINATION ${VELNARO_INSTALL_PLATFORMDIR}
        LIBRARY DESTINATION ${VELNARO_INSTALL_PLATFORMDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT velnaroTargets NAMESPACE velnaro:: DESTINATION ${VELNARO_INSTALL_CMAKEDIR})

# The public headers of those folders and every platform header they reach,
# found when installing, so that a header added or an include changed since
# the build was configured is taken as it is.
install(CODE "
  set(VELNARO_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
  set(VELNARO_LIBRARY_FOLDERS \"${velnaro_library_folders}\")
  set(VELNARO_HEADER_DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${VELNARO_INSTALL_INCLUDEDIR}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/install_headers.cmake\")")

include(CMakePackageConfigHelpers)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/velnaroConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/velnaroConfig.cmake
                              INSTALL_DESTINATION ${VELNARO_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/velnaroConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/velnaroConfig.cmake ${CMAKE_BINARY_DIR}/velnaroConfigVersion.cmake
        DESTINATION ${VELNARO_INSTALL_CMAKEDIR})

# pkg-config. On Linux the file names the prefix it is installed to, written
# at install time with the paths made plain (/usr/include/velnaro, not a
# climb from the file's own folder), as the system's own files do; a staged
# tree is read with PKG_CONFIG_SYSROOT_DIR, as any system root built
# elsewhere is. The Windows .zip unpacks anywhere, so there the prefix is
# taken from where the file lies.
# The flags the library was built with, for the consumer's compiler too.
list(TRANSFORM VELNARO_LARGE_FILE_DEFINITIONS PREPEND "-D" OUTPUT_VARIABLE velnaro_pc_definitions)
list(JOIN velnaro_pc_definitions " " velnaro_pc_definitions)
if(velnaro_pc_definitions)
  string(PREPEND velnaro_pc_definitions " ")
endif()
if(WIN32)
  file(RELATIVE_PATH velnaro_pc_prefix ${CMAKE_INSTALL_PREFIX}/${VELNARO_INSTALL_PKGCONFIGDIR}
       ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" velnaro_pc_prefix "${velnaro_pc_prefix}")
  set(velnaro_pc_prefix "\${pcfiledir}/${velnaro_pc_prefix}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/velnaro.pc.in ${CMAKE_BINARY_DIR}/velnaro.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/velnaro.pc DESTINATION ${VELNARO_INSTALL_PKGCONFIGDIR})
else()
  set(velnaro_pc_prefix "@velnaro_pc_prefix@")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/velnaro.pc.in ${CMAKE_BINARY_DIR}/velnaro.pc.in @ONLY)
  install(CODE "
    set(VELNARO_PC_TEMPLATE \"${CMAKE_BINARY_DIR}/velnaro.pc.in\")
    set(VELNARO_PC_FOLDER \"${VELNARO_INSTALL_PKGCONFIGDIR}\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/install_pkgconfig.cmake\")")
endif()

# --- Packages -----------------------------------------------------------------

set(CPACK_PACKAGE_NAME velnaro)
set(CPACK_PACKAGE_VENDOR "Orvanta")
set(CPACK_PACKAGE_CONTACT "${VELNARO_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Machine identification module of the Kelmora framework, its program and library")
# Lines of at most 80 characters, as the package's description is shown.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "VELNARO tells the modules of the Kelmora framework who the machine is"
  "(SMBIOS, firmware record, the maker's name mapping). The velnaro program"
  "runs it on a machine prefix folder (the sample machine by default). The"
  "system-information library (processor names, text routines, property"
  "trees) comes with its headers, a CMake package and a pkg-config file.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_SOURCE_GENERATOR "")
# The debugging information of the build stays in the build tree.
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "velnaro-${PROJECT_VERSION}-windows-i686")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The libraries the binaries need, as the system's own packages declare
  # them; the package's own libraries are found inside it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
      ${CMAKE_INSTALL_LIBDIR} ${VELNARO_INSTALL_PROGRAMDIR})
  # The loader's cache learns of the library in the system's library folder
  # through the system's trigger, once for every package installed at once.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/deb/triggers)
endif()
include(CPack)
