#!/usr/bin/env bash
# Runs every benchmark and prints one table: benchmark, our figure, the reference tool's figure
# on the same input in the same run, the ratio. Large inputs are generated once into /tmp.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "benchmark | ours | reference | ratio"
for source in bench/*.cpp; do
  name=$(basename "$source" .cpp)
  if [ -x "build/$name" ]; then
    "build/$name"
  fi
done
