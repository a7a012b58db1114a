# AArch64 Linux, cross-built with Debian's g++-aarch64-linux-gnu and run
# through qemu-user against the cross sysroot (so ctest works on x86-64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(RURAZIZ_TARGET_TRIPLE aarch64-linux-gnu)
set(RURAZIZ_SYSROOT /usr/${RURAZIZ_TARGET_TRIPLE})

set(CMAKE_C_COMPILER ${RURAZIZ_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${RURAZIZ_TARGET_TRIPLE}-g++)
set(CMAKE_ASM_COMPILER ${RURAZIZ_TARGET_TRIPLE}-gcc)

# Target libraries unpacked outside the sysroot (.ci/arm64-target-root
# puts the tool's and the benchmarks' there) are searched as a second root.
set(RURAZIZ_TARGET_ROOT "" CACHE PATH "Extra root of AArch64 libraries (the tool's and the benchmarks')")
set(CMAKE_FIND_ROOT_PATH ${RURAZIZ_SYSROOT} ${RURAZIZ_TARGET_ROOT})
# pkg-config reads only the target's files, never the build machine's. (The
# compiler checks read this file again without the cache, where the root is
# empty: they must not undo it.)
if(RURAZIZ_TARGET_ROOT OR NOT DEFINED ENV{PKG_CONFIG_SYSROOT_DIR})
  set(ENV{PKG_CONFIG_LIBDIR} "${RURAZIZ_TARGET_ROOT}/usr/lib/${RURAZIZ_TARGET_TRIPLE}/pkgconfig:${RURAZIZ_TARGET_ROOT}/usr/share/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${RURAZIZ_TARGET_ROOT}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;${RURAZIZ_SYSROOT})
# The programs find the extra root's libraries by their run path; what those
# libraries need in turn (ICU's data, say) through the loader's path.
# The linker likewise finds them through -rpath-link, when it links a
# program against a library of ours that needs them.
if(RURAZIZ_TARGET_ROOT)
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E
       LD_LIBRARY_PATH=${RURAZIZ_TARGET_ROOT}/usr/lib/${RURAZIZ_TARGET_TRIPLE}:${RURAZIZ_TARGET_ROOT}/lib/${RURAZIZ_TARGET_TRIPLE})
  set(rpath_link "-Wl,-rpath-link,${RURAZIZ_TARGET_ROOT}/usr/lib/${RURAZIZ_TARGET_TRIPLE}")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "${rpath_link}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "${rpath_link}")
  set(CMAKE_MODULE_LINKER_FLAGS_INIT "${rpath_link}")
endif()
