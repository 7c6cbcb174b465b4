#!/bin/bash
# Profiles what a reader runs and writes cmake/reader_layout.ld from it:
#     tools/reader_profile.sh [BUILD_DIR]      (default build; needs valgrind, tmux, python3)
# The program of BUILD_DIR runs under callgrind in a tmux of 80 x 25, three times: paging a
# document of 100000 lines (End, Page Up, Up, Page Ups sent at once, Home, Down), a search to
# its last line, and a picture shown and gone. Then build again: the program is linked anew.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
work=$(mktemp -d)
socket=reader-profile-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; [ -n "${QV_KEEP_PROFILE:-}" ] || rm -rf "$work"' EXIT

cd "$work"
awk 'BEGIN { for (n = 1; n < 100000; n++) printf "Line %010d of the profiled text, read by pages\r\n", n;
             printf "The very last line holds the words quartz zebrafish, once.\r\n" }' > LONG.TXT
printf 'LONG.TXT\r\n100000\r\n0\r\n' > LONG.QVF
cp "$source_dir/examples/MAP.PCX" .
printf 'MAP.PCX is the picture of this document.\r\n' > PICTURE.TXT
printf 'PICTURE.TXT\r\n1\r\n1\r\n1\r\n1\r\n7\r\n0\r\n' > PICTURE.QVF

keys() { tmux -L "$socket" send-keys "$@"; sleep 0.3; }
repeat() { for _ in $(seq "$2"); do keys "$1"; done; }
# Waits until the screen shows the text (the program is slow under callgrind).
waitFor() {
  for _ in $(seq 600); do
    tmux -L "$socket" capture-pane -p | grep -q "$1" && return 0
    sleep 0.2
  done
  echo "reader_profile: \"$1\" did not come" >&2
  exit 1
}
session() {  # NAME DOCUMENT: starts the program, answers the colour questions
  tmux -L "$socket" new-session -d -x 80 -y 25 \
    "valgrind --tool=callgrind --callgrind-out-file=$work/$1.%p.out $build/quorvane $2 2>/dev/null"
  waitFor "color monitor"
  keys y
  waitFor "Is this OK"
  keys y
  waitFor "PgDn"
}
finish() {  # quits and waits for callgrind's output
  keys q
  for _ in $(seq 300); do
    tmux -L "$socket" has-session 2>/dev/null || return 0
    sleep 0.2
  done
}

session paging LONG
keys End
repeat PPage 30
repeat Up 30
keys End
tmux -L "$socket" send-keys -l "$(printf '\e[5~%.0s' $(seq 60))"
sleep 2
keys Home
repeat Down 30
finish

session search LONG
keys s
tmux -L "$socket" send-keys -l "quartz zebra"
keys Enter
waitFor "The very last line"
finish

session picture PICTURE
keys j
sleep 10
keys ' '
waitFor "PgDn"
finish

python3 "$source_dir/tools/reader_layout.py" "$build/quorvane.map" "$work"/*.out \
  > "$source_dir/cmake/reader_layout.ld"
echo "wrote $source_dir/cmake/reader_layout.ld"
