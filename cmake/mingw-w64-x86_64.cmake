# Cross-building TALVINE for 64-bit Windows with Debian's MinGW-w64 (posix
# threads: g++-mingw-w64-x86-64-posix).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DTALVINE_WIN_DEPS=$HOME/.cache/talvine-win
#
# TALVINE_WIN_DEPS (or the environment variable of the same name) is the
# prefix that scripts/build-windows-deps.sh filled with SDL2, Cairo and the
# rest, built for Windows; libraries and headers are looked for there only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALVINE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALVINE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALVINE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TALVINE_MINGW}-windres)
set(CMAKE_AR ${TALVINE_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TALVINE_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT TALVINE_WIN_DEPS)
  if(DEFINED ENV{TALVINE_WIN_DEPS})
    set(TALVINE_WIN_DEPS $ENV{TALVINE_WIN_DEPS})
  else()
    set(TALVINE_WIN_DEPS $ENV{HOME}/.cache/talvine-win)
  endif()
endif()
# Passed on to the try_compile projects that CMake makes while configuring.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALVINE_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${TALVINE_MINGW} ${TALVINE_WIN_DEPS})
set(CMAKE_PREFIX_PATH ${TALVINE_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only: the prefix holds no DLLs, and the program needs none
# of the compiler's (libstdc++, libgcc, winpthread).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# pkg-config answers for Windows from the prefix, never from the build machine.
set(ENV{PKG_CONFIG_LIBDIR} ${TALVINE_WIN_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_EXECUTABLE pkg-config CACHE FILEPATH "")

# Programs built for Windows run under Wine where a step must run them.
find_program(TALVINE_WINE NAMES wine64 wine)
if(TALVINE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALVINE_WINE})
endif()
