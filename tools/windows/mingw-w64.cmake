# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX
# threads flavour, for std::thread). The libraries the player links are found
# in FENNROW_WINDOWS_PREFIX (where tools/windows/build installs them) and in
# the MinGW sysroot (zlib); programs such as nasm come from the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

if(NOT FENNROW_WINDOWS_PREFIX AND DEFINED ENV{FENNROW_WINDOWS_PREFIX})
  set(FENNROW_WINDOWS_PREFIX $ENV{FENNROW_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${FENNROW_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Every try_compile and every library's own configure sees the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FENNROW_WINDOWS_PREFIX)

# pkg-config reads only the cross libraries' files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${FENNROW_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${mingw_triple}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# Wine runs the test programs and the tools a build runs.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
