# Cross build for 32-bit Windows with Debian's MinGW-w64, the plug-ins' real
# target.  Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
#
# The posix thread model, because gcc 12's win32 model has no std::thread or
# std::mutex; its winpthread is linked statically like libgcc and libstdc++,
# so that neither a plug-in nor a test needs any DLL beyond the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TORV_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TORV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TORV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TORV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TORV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 is the baseline of every 32-bit Windows machine the host runs on; the
# engine's row loops take SSSE3 and AVX2 by run-time check.  A host built by
# another compiler may call in with the stack aligned to 4 bytes only, so
# functions that keep vectors on the stack realign it themselves.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Tests run under Wine, in a prefix of their own inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh;${CMAKE_BINARY_DIR}/wine-prefix)
