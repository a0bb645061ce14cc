# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# The installer strips the program with it; the host's strip knows no PE.
set(CMAKE_STRIP /usr/bin/x86_64-w64-mingw32-strip)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Wine runs the tests; Debian keeps wine64 out of the path, in /usr/lib/wine.
find_program(ZHASNIK_WINE64 NAMES wine64 wine PATHS /usr/lib/wine
             DOC "Wine, which runs the cross-built tests")
if(ZHASNIK_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZHASNIK_WINE64})
endif()
