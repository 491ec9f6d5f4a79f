# Cross-builds for a 64-bit Raspberry Pi (Debian arm64) with Debian's cross compiler, against the
# arm64 libraries unpacked into VANSIG_ARM64_SYSROOT by packaging/arm64/make-sysroot.sh.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT VANSIG_ARM64_SYSROOT)
  set(VANSIG_ARM64_SYSROOT "$ENV{VANSIG_ARM64_SYSROOT}")
endif()
if(NOT IS_DIRECTORY "${VANSIG_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "No arm64 libraries at '${VANSIG_ARM64_SYSROOT}': make them with packaging/arm64/make-sysroot.sh")
endif()
# try_compile projects get the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANSIG_ARM64_SYSROOT)
set(CMAKE_SYSROOT "${VANSIG_ARM64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH "${VANSIG_ARM64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the arm64 .pc files and prefixes their paths with the sysroot.
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_LIBDIR} "${VANSIG_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${VANSIG_ARM64_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${VANSIG_ARM64_SYSROOT}")

# The tests run under qemu-user with the sysroot as the root of their library paths.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L "${VANSIG_ARM64_SYSROOT}")
