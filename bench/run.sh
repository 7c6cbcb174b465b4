#!/usr/bin/env bash
# Runs every benchmark and prints one table: benchmark, our figure, the reference tool's figure
# on the same input in the same run, the ratio and the goal. The 1 GB document (BIG.TXT, 17.5
# million 60-character CR LF lines, with its control file BIG.QVF) is made once in
# $QV_BENCH_DIR (default /tmp/perf) by the first benchmark that needs it. A benchmark whose own
# check of what it measured fails exits non-zero; so does this script, after the others ran.
set -uo pipefail
cd "$(dirname "$0")/.."
printf '%-52s | %-15s | %-44s | %7s | %s\n' benchmark ours "reference (same input, same run)" ratio goal
status=0
for name in open_bench search_bench keys_bench window_bench etf_bench paths_bench presenter_bench \
  pictures_bench; do
  if [ -x "build/$name" ]; then
    "build/$name" || { echo "$name: FAILED (exit $?)"; status=1; }
  fi
done
exit $status
