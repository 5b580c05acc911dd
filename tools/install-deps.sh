#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need.
# A machine that already has them does no network work.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build g++ make pkg-config ccache
  # core
  libfmt-dev
  # window, input, GL context
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0
  # math, physics, navigation
  libglm-dev libbullet-dev librecast-dev
  # models and images
  libtinygltf-dev nlohmann-json3-dev libstb-dev
  # text
  libfreetype-dev fonts-dejavu-core
  # network
  libboost-dev libssl-dev ca-certificates
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # sanitizers and the fuzzer run under clang
  clang libclang-rt-14-dev
  # the Windows form of the OS calls, compiled by a test
  g++-mingw-w64-x86-64-posix
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
