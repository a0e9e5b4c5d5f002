#!/usr/bin/env bash
# The main job on a fresh machine: set-up, configure, build the example
# programs, then convert.
#
#   scripts/run.sh            makes a small sample map (build/sample.odmap),
#                             converts it to GD5 and back, prints each Report
#                             and runs the round-trip check
#   scripts/run.sh IN OUT     converts your own map IN (an Open Doctrines
#                             .odmap or a GD5 map directory, detected) into
#                             the other format at OUT, prints the Report and
#                             runs the round-trip check
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -ne 0 ] && [ $# -ne 2 ]; then
  echo "usage: $0 [IN OUT]" >&2
  echo "  without arguments: converts a sample map both ways" >&2
  echo "  IN OUT: converts the map IN (.odmap or GD5 map directory) into the other format at OUT" >&2
  exit 2
fi

"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja
cmake --build "$root/build" --target zelvarin_sample_map zelvarin_convert

if [ $# -eq 0 ]; then
  "$root/build/zelvarin_sample_map" "$root/build/sample.odmap"
  exec "$root/build/zelvarin_convert" "$root/build/sample.odmap" "$root/build/sample_gd5" "$root/build/sample_back.odmap"
fi
exec "$root/build/zelvarin_convert" "$1" "$2"
