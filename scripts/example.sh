#!/usr/bin/env bash
# Sets up what the example needs, builds the programs (without the tests) into build-example/
# and runs a group search on the bundled example in a fresh folder example-run/. An earlier
# example-run/ is kept under a new name.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --example
build_dir=${BUILD_DIR:-build-example}
echo "Building the programs into $build_dir/ (the first build takes a few minutes)"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DBUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
build_dir=$(cd "$build_dir" && pwd)
if [ -e example-run ]; then
  n=1
  while [ -e "example-run.$n" ]; do n=$((n + 1)); done
  mv example-run "example-run.$n"
  echo "The earlier example-run/ is kept as example-run.$n/"
fi
mkdir example-run
cp examples/test_frontgen.geo examples/test_frontgen.zrp examples/*.zrs example-run/
cd example-run
echo "Running in $(pwd)"
"$build_dir/veldorgui"
echo
for f in VELDOR.log VELDOR_finalstructure.zrp VELDOR_results_zorvan.txt VELDOR_results.ps; do
  [ -f "$f" ] && echo "left: example-run/$f"
done
