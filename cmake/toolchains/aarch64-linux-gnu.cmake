# AArch64 Linux, cross-built with Debian's g++-aarch64-linux-gnu and run
# through qemu-user against the cross sysroot (so ctest works on x86-64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(RURAZIZ_TARGET_TRIPLE aarch64-linux-gnu)
set(RURAZIZ_SYSROOT /usr/${RURAZIZ_TARGET_TRIPLE})

set(CMAKE_C_COMPILER ${RURAZIZ_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${RURAZIZ_TARGET_TRIPLE}-g++)
set(CMAKE_ASM_COMPILER ${RURAZIZ_TARGET_TRIPLE}-gcc)

set(CMAKE_FIND_ROOT_PATH ${RURAZIZ_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;${RURAZIZ_SYSROOT})

# Every object carries BTI landing pads and return-address signing, so the
# linker can give the module the GNU property note.
set(CMAKE_C_FLAGS_INIT "-mbranch-protection=standard")
set(CMAKE_CXX_FLAGS_INIT "-mbranch-protection=standard")
set(CMAKE_ASM_FLAGS_INIT "-mbranch-protection=standard")
