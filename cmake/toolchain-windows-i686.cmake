# 32-bit Windows, cross-compiled with MinGW-w64 (the posix thread model, so
# std::thread and std::mutex work). Every binary carries its own libgcc,
# libstdc++ and thread library, so it needs only the system's DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(velnaro_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${velnaro_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${velnaro_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${velnaro_static_runtime}")
set(CMAKE_DLLTOOL i686-w64-mingw32-dlltool)
