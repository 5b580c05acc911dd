#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need.
# A machine that already has them does no network work.
#   tools/install-deps.sh          the desktop build
#   tools/install-deps.sh --web    also the web build: emscripten, chromium for its tests, and
#                                  a deb-src entry so that tools/web/build-deps.sh can fetch
#                                  the libraries' Debian sources
set -euo pipefail

web=false
for arg in "$@"; do
  case "$arg" in
    --web) web=true ;;
    *) echo "install-deps: unknown option $arg" >&2; exit 2 ;;
  esac
done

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

if $web; then
  # emscripten's JavaScript tools run on Node; dpkg-dev unpacks what `apt-get source` fetches.
  packages+=(emscripten chromium dpkg-dev nodejs python3)
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi

# The sources of the same suites as the installed packages, next to them.
src_list=/etc/apt/sources.list.d/korvane-deb-src.sources
if $web && [[ ! -f $src_list ]] && ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  [[ ${#as_root[@]} -eq 0 ]] || command -v sudo >/dev/null ||
    { echo "install-deps: need root or sudo to add $src_list" >&2; exit 1; }
  stanzas=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    # Each binary stanza (Types: deb) once more as a source stanza.
    stanzas+=$(awk 'BEGIN { RS = ""; ORS = "\n\n" } /(^|\n)Types:[^\n]*deb([^-]|$)/ {
                      sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f")
  done
  if [[ -f /etc/apt/sources.list ]]; then
    while read -r type rest; do
      [[ $type == deb ]] && stanzas+="# one-line form"$'\n'"deb-src $rest"$'\n'
    done < /etc/apt/sources.list
  fi
  if [[ -z $stanzas ]]; then
    echo "install-deps: found no Debian sources to mirror as deb-src" >&2
    exit 1
  fi
  if [[ $stanzas == *"# one-line form"* ]]; then
    src_list=/etc/apt/sources.list.d/korvane-deb-src.list
    stanzas=$(printf '%s\n' "$stanzas" | grep '^deb-src')
  fi
  echo "install-deps: adding $src_list"
  printf '%s\n' "$stanzas" | "${as_root[@]}" tee "$src_list" >/dev/null
  "${as_root[@]}" apt-get update -qq
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [[ ${#as_root[@]} -gt 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
