#!/usr/bin/env bash
# Builds, then measures the wall time of the whole search on the bundled DNA example (both engines
# and the annealing, the form's defaults given on standard input) in a temporary folder, over
# RUNS runs (default 5); prints each run's time and the median.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
build_dir=$(cd "${BUILD_DIR:-build}" && pwd)
examples=$(pwd)/examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
times=()
for run in $(seq 1 "${RUNS:-5}"); do
  rm -rf "$work/run" && mkdir "$work/run" && cd "$work/run"
  cp "$examples"/test_frontgen.geo "$examples"/test_frontgen.zrp "$examples"/*.zrs .
  start=$(date +%s%N)
  printf '\n\n\n\n' | env -u DISPLAY "$build_dir/veldorgui" >console.txt 2>&1
  end=$(date +%s%N)
  [ -f VELDOR_results.ps ] || { cat console.txt; exit 1; }
  times+=("$(( (end - start) / 1000000 ))")
  echo "run $run: ${times[-1]} ms"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "bundled search, median wall time: $median ms"
