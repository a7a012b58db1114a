# Cross build for 64-bit Windows with the MinGW-w64 compilers (posix thread
# model, so std::thread and std::mutex work); programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(RURAZIZ_CROSS_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RURAZIZ_CROSS_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RURAZIZ_CROSS_PREFIX}-g++-posix)
set(CMAKE_ASM_COMPILER ${RURAZIZ_CROSS_PREFIX}-gcc-posix)
set(CMAKE_RC_COMPILER ${RURAZIZ_CROSS_PREFIX}-windres)
set(CMAKE_OBJDUMP ${RURAZIZ_CROSS_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${RURAZIZ_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs and the host runtime's DLL carry their C++ runtime and thread
# library inside, so Wine finds every DLL they need without a search path;
# zlib (Debian's libz-mingw-w64-dev) is linked in the same way.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and test discovery start every test program through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
