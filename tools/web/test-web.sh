#!/usr/bin/env bash
# make test-web: the web build in headless Chromium (tools/web/tests/web.test.mjs).
#   tools/web/test-web.sh WEB_DIR BUILD_DIR
# Installs playwright-core from npm into WEB_DIR/npm once (it drives the system's chromium and
# downloads no browser), draws the desktop look-book views to compare with the browser's, and
# runs the tests with node's test runner, each stopped after ten minutes so that a hang fails
# rather than holding CI. Pictures and figures: WEB_DIR/test-artifacts.
set -euo pipefail

web_dir=$(realpath "${1:?usage: test-web.sh WEB_DIR BUILD_DIR}")
build_dir=$(realpath "${2:?usage: test-web.sh WEB_DIR BUILD_DIR}")
here=$(cd "$(dirname "$0")" && pwd)
npm_dir="$web_dir/npm"
artifacts="$web_dir/test-artifacts"

if ! cmp -s "$here/package-lock.json" "$npm_dir/package-lock.json" ||
   [[ ! -d "$npm_dir/node_modules/playwright-core" ]]; then
  mkdir -p "$npm_dir"
  cp "$here/package.json" "$here/package-lock.json" "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund --loglevel=error)
fi

# The desktop's pictures of the same views, and the dedicated server the page joins.
cmake --build "$build_dir" -j "${JOBS:-4}" --target lookbook korvane-server assets
rm -rf "$artifacts"
mkdir -p "$artifacts/desktop-lookbook"
SDL_VIDEODRIVER=offscreen KORVANE_ASSET_ROOT="$build_dir/assets" \
  "$build_dir/tools/lookbook/lookbook" "$artifacts/desktop-lookbook" \
  tarven_eye warehouse_eye fighter_front robot_walking rifle_first_person effect_textures >/dev/null

KORVANE_WEB_BUILD="$web_dir/game" \
KORVANE_WEB_NPM="$npm_dir" \
KORVANE_SERVER_BINARY="$build_dir/apps/korvane-server/korvane-server" \
KORVANE_DESKTOP_LOOKS="$artifacts/desktop-lookbook" \
KORVANE_WEB_ARTIFACTS="$artifacts" \
  node --test --test-concurrency=1 --test-timeout=600000 "$here/tests/web.test.mjs"
echo "test-web: pictures and figures in $artifacts"
