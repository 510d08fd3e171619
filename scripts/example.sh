#!/usr/bin/env bash
# Sets up, builds and runs a group search on the bundled example in a fresh folder example-run/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
build_dir=$(cd "${BUILD_DIR:-build}" && pwd)
rm -rf example-run
mkdir example-run
cp examples/test_frontgen.geo examples/test_frontgen.zrp examples/*.zrs example-run/ 2>/dev/null || true
cd example-run
echo "Running in $(pwd)"
"$build_dir/veldorgui"
echo
for f in VELDOR.log VELDOR_finalstructure.zrp VELDOR_results_zorvan.txt VELDOR_results.ps; do
  [ -f "$f" ] && echo "left: example-run/$f"
done
