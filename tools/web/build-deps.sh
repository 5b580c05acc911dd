#!/usr/bin/env bash
# Builds the libraries of the WebAssembly build from Debian's own sources:
#   tools/web/build-deps.sh BUILD_DIR
# The sources are fetched once with `apt-get source` into BUILD_DIR/deps/src (apt needs a
# deb-src entry: tools/install-deps.sh --web adds it), built with emcmake and installed into
# BUILD_DIR/deps/prefix. Header-only libraries (GLM, fmt, nlohmann-json, stb) are copied from
# their installed Debian packages. A library whose stamp is present is not built again.
set -euo pipefail

build_dir=$(realpath -m "${1:?usage: build-deps.sh BUILD_DIR}")
here=$(cd "$(dirname "$0")" && pwd)
src="$build_dir/deps/src"
work="$build_dir/deps/build"
prefix="$build_dir/deps/prefix"
jobs=${JOBS:-4}
mkdir -p "$src" "$work" "$prefix/include" "$prefix/lib/pkgconfig"

export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# Every library shares the game's memory model: the workers of the pthreads build.
flags="-O2 -pthread"

sources=(bullet recastnavigation freetype tinygltf libsdl2)

# 1. Fetch what is missing, once.
missing=()
for pkg in "${sources[@]}"; do
  compgen -G "$src/$pkg-[0-9]*/" >/dev/null || missing+=("$pkg")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "build-deps: fetching the Debian sources of ${missing[*]}"
  (cd "$src" && apt-get source -qq "${missing[@]}") || {
    echo "build-deps: apt-get source failed; tools/install-deps.sh --web adds the deb-src entry" >&2
    exit 1
  }
fi
dir_of() { compgen -G "$src/$1-[0-9]*/" | head -n1 | sed 's:/$::'; }

# 2. Header-only libraries from the installed packages.
for h in glm fmt nlohmann stb; do
  [[ -d /usr/include/$h ]] || { echo "build-deps: /usr/include/$h is missing" >&2; exit 1; }
  rm -rf "$prefix/include/$h"
  cp -a "/usr/include/$h" "$prefix/include/$h"  # their times kept: nothing rebuilds
done
mkdir -p "$prefix/lib/cmake"
cp -a "$here/cmake/." "$prefix/lib/cmake/"
mkdir -p "$prefix/share/cmake"
rm -rf "$prefix/share/cmake/nlohmann_json"
cp -a /usr/share/cmake/nlohmann_json "$prefix/share/cmake/nlohmann_json"

# stb's implementation, as Debian's libstb holds it.
if [[ ! -f "$prefix/lib/libstb.a" || "$here/stb_impl.c" -nt "$prefix/lib/libstb.a" ]]; then
  mkdir -p "$work/stb"
  emcc $flags -I"$prefix/include/stb" -c "$here/stb_impl.c" -o "$work/stb/stb_impl.o"
  emar rcs "$prefix/lib/libstb.a" "$work/stb/stb_impl.o"
fi
cat > "$prefix/lib/pkgconfig/stb.pc" <<PC
prefix=$prefix
Name: stb
Description: stb image loader and writer
Version: 0
Cflags: -I\${prefix}/include/stb
Libs: -L\${prefix}/lib -lstb
PC

# 3. The CMake libraries.
build_one() {
  local name=$1; shift
  local stamp="$prefix/.$name.stamp"
  [[ -f "$stamp" ]] && return 0
  local source
  source=$(dir_of "$name")
  echo "build-deps: building $name for WebAssembly ($source)"
  rm -rf "${work:?}/$name"
  emcmake cmake -S "$source" -B "$work/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" "$@" > "$work/$name.configure.log" 2>&1 ||
    { tail -30 "$work/$name.configure.log" >&2; exit 1; }
  cmake --build "$work/$name" -j "$jobs" > "$work/$name.build.log" 2>&1 ||
    { tail -30 "$work/$name.build.log" >&2; exit 1; }
  cmake --install "$work/$name" > "$work/$name.install.log" 2>&1 ||
    { tail -30 "$work/$name.install.log" >&2; exit 1; }
  touch "$stamp"
}

build_one bullet -DBUILD_BULLET3=OFF -DBUILD_EXTRAS=OFF -DBUILD_CPU_DEMOS=OFF \
  -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_UNIT_TESTS=OFF \
  -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DUSE_GLUT=OFF \
  -DUSE_GRAPHICAL_BENCHMARK=OFF -DENABLE_VHACD=OFF -DINSTALL_LIBS=ON \
  -DUSE_DOUBLE_PRECISION=OFF
build_one recastnavigation -DRECASTNAVIGATION_DEMO=OFF -DRECASTNAVIGATION_TESTS=OFF \
  -DRECASTNAVIGATION_EXAMPLES=OFF
build_one freetype -DFT_DISABLE_ZLIB=TRUE -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE \
  -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE
build_one tinygltf -DBUILD_TESTING=OFF -DTINYGLTF_BUILD_LOADER_EXAMPLE=OFF \
  -DTINYGLTF_BUILD_GL_EXAMPLES=OFF -DTINYGLTF_BUILD_VALIDATOR_EXAMPLE=OFF \
  -Dnlohmann_json_DIR="$prefix/share/cmake/nlohmann_json" \
  -Dstb_INCLUDE_DIRS="$prefix/include/stb" -Dstb_LIBRARY="$prefix/lib/libstb.a"
build_one libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF \
  -DSDL_PTHREADS=ON
echo "build-deps: libraries ready in $prefix"
