# The WebAssembly build (emcmake, from `make web`): the libraries come from
# tools/web/build-deps.sh, the generated assets from the desktop build, and only the client is
# built (no tests, benchmarks or build-time tools: they run natively).

set(KORVANE_WEB_DEPS "" CACHE PATH "Prefix of the WebAssembly libraries (tools/web/build-deps.sh)")
set(KORVANE_WEB_ASSETS "" CACHE PATH "Asset root of the desktop build, preloaded into the page")
if(NOT IS_DIRECTORY "${KORVANE_WEB_DEPS}/lib")
  message(FATAL_ERROR "KORVANE_WEB_DEPS must name the prefix that tools/web/build-deps.sh filled")
endif()
if(NOT IS_DIRECTORY "${KORVANE_WEB_ASSETS}")
  message(FATAL_ERROR "KORVANE_WEB_ASSETS must name the desktop build's asset root")
endif()

set(KORVANE_TESTS OFF CACHE BOOL "Build the tests" FORCE)
set(KORVANE_BENCHMARKS OFF CACHE BOOL "Build the benchmarks" FORCE)
set(KORVANE_SANITIZE OFF CACHE BOOL "Sanitizers" FORCE)
set(KORVANE_CLIENT ON CACHE BOOL "Build the client" FORCE)

# Find the libraries in the prefix alone (never the desktop's).
list(PREPEND CMAKE_PREFIX_PATH "${KORVANE_WEB_DEPS}")
list(PREPEND CMAKE_FIND_ROOT_PATH "${KORVANE_WEB_DEPS}")
set(ENV{PKG_CONFIG_LIBDIR} "${KORVANE_WEB_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Worker threads for the sound generation and the navigation bakes (the page is served
# cross-origin isolated, see tools/web/serve.py).
add_compile_options(-pthread)
add_link_options(-pthread)

# What the toolchain's libc++ 13 lacks of C++20 (tools/web/compat), and tail calls, which
# the coroutines' symmetric transfer needs (every browser with WebGL 2 of today has them).
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/tools/web/compat")
add_compile_options("SHELL:-include ${CMAKE_SOURCE_DIR}/tools/web/compat/libcxx_compat.h"
  -mtail-call)
# EM_ASM blocks name their arguments $0, $1, ...; the coroutine types come from
# std::experimental (above).
set(KORVANE_PLATFORM_WARNING_FLAGS -Wno-dollar-in-identifier-extension
  -Wno-deprecated-experimental-coroutine)
add_link_options(-mtail-call)
