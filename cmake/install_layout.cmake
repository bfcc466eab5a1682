# Where an installed tree keeps its parts, below the installation prefix
# (GNUInstallDirs). On Linux the program and its modules share one folder of
# their own, because a bare module name is looked for beside the program
# first; the program's name in the binaries folder is a link to it. On
# Windows everything lies beside velnaro.exe, as the system's search order
# wants it.
#
# The 32-bit libraries go where the system keeps its own, the multiarch
# folder (lib/i386-linux-gnu), beside the 64-bit ones of a 64-bit system
# rather than in their place; whatever prefix is installed to, so that the
# package and cmake --install lay out one tree. GNUInstallDirs chooses it
# only for the prefix /usr, and an earlier configure may have cached its
# plain "lib": that is replaced once, a folder asked for later is kept.
if(NOT WIN32 AND CMAKE_LIBRARY_ARCHITECTURE AND NOT VELNARO_MULTIARCH_LIBDIR_SET)
  if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} OR "$CACHE{CMAKE_INSTALL_LIBDIR}" STREQUAL "lib")
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
        "Object code libraries (lib/${CMAKE_LIBRARY_ARCHITECTURE})" FORCE)
  endif()
  set(VELNARO_MULTIARCH_LIBDIR_SET ON CACHE INTERNAL "The multiarch library folder was chosen")
endif()
include(GNUInstallDirs)

set(VELNARO_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/velnaro)
set(VELNARO_INSTALL_SAMPLEDIR ${CMAKE_INSTALL_DATADIR}/velnaro/machines/sample)
set(VELNARO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/velnaro)
set(VELNARO_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(WIN32)
  set(VELNARO_INSTALL_PROGRAMDIR ${CMAKE_INSTALL_BINDIR})
  set(VELNARO_INSTALL_PLATFORMDIR ${CMAKE_INSTALL_LIBDIR})
else()
  set(VELNARO_INSTALL_PROGRAMDIR ${CMAKE_INSTALL_LIBDIR}/velnaro)
  set(VELNARO_INSTALL_PLATFORMDIR ${CMAKE_INSTALL_LIBDIR})
endif()

# The relative paths the binaries carry, so that a tree unpacked anywhere
# finds its own parts: from the platform library to the sample machine, and
# from the program's folder to the platform library.
file(RELATIVE_PATH VELNARO_INSTALL_SAMPLE_FROM_LIBDIR
     ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_DATADIR}/velnaro/machines/sample)
string(REGEX REPLACE "/$" "" VELNARO_INSTALL_SAMPLE_FROM_LIBDIR "${VELNARO_INSTALL_SAMPLE_FROM_LIBDIR}")
if(WIN32)
  set(velnaro_program_full ${CMAKE_INSTALL_FULL_BINDIR})
else()
  set(velnaro_program_full ${CMAKE_INSTALL_FULL_LIBDIR}/velnaro)
endif()
file(RELATIVE_PATH velnaro_program_to_libdir ${velnaro_program_full} ${CMAKE_INSTALL_FULL_LIBDIR})
string(REGEX REPLACE "/$" "" velnaro_program_to_libdir "${velnaro_program_to_libdir}")
# The program and its modules name the platform library by this path from
# their own folder ("$ORIGIN/../libvelnaro_platform.so"): the one file in the
# library folder serves them and other programs alike. The build tree is laid
# out the same way (bin/ and the library in the folder above it), so the
# binaries are linked once and installed as they are.
set(VELNARO_INSTALL_PROGRAM_TO_LIBDIR "${velnaro_program_to_libdir}")
if(NOT WIN32)
  # Where the build puts the platform library: as far from bin/ as the
  # installed library lies from the program's folder.
  get_filename_component(VELNARO_BUILD_PLATFORM_FOLDER
                         "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${VELNARO_INSTALL_PROGRAM_TO_LIBDIR}" ABSOLUTE)
endif()
