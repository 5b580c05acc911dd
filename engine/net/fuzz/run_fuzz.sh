#!/usr/bin/env bash
# Builds the codec fuzzer with clang in its own tree and runs it for a bounded time.
#   run_fuzz.sh BUILD_DIR [SECONDS]
# The corpus stays in BUILD_DIR/corpus, so each run starts where the last one ended.
set -euo pipefail
build_dir=$1
seconds=${2:-30}
src=$(cd "$(dirname "$0")" && pwd)

launcher=()
if command -v ccache > /dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$src" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" > /dev/null
cmake --build "$build_dir" -j 2 --target variant_codec_fuzz

mkdir -p "$build_dir/corpus"
cd "$build_dir"
exec ./variant_codec_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -dict="$src/variant_codec.dict" -print_final_stats=1 corpus
