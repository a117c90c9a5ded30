# Cross-compiling the kalvero.exe that shops run, for 32-bit Windows from XP
# SP3 to 11, with MinGW-w64's -win32 compilers: their C++ runtime uses the
# Win32 threads of the system itself and imports nothing that XP lacks
# (the -posix compilers link in libwinpthread, which imports
# GetTickCount64). The Windows headers are held to XP's interface, and the
# executable says it runs on Windows 5.01.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0501 -DWINVER=0x0501")
# A static runtime, so that kalvero.exe runs alone on a shop's PC; no
# time stamp in the header, so that every build gives the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp \
-Wl,--major-subsystem-version,5 -Wl,--minor-subsystem-version,1 \
-Wl,--major-os-version,5 -Wl,--minor-os-version,1")
