#!/usr/bin/env bash
# Builds the libFuzzer drivers with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz/ and runs the three at once for FUZZ_SECONDS each (60 by default). Each driver starts
# from its seed corpus in tests/fixtures/fuzz/<reader>/ and keeps what it finds, with any crashing
# input, in build-fuzz/fuzz-<reader>/. Fails when a driver finds a crash, a leak or a hang.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build_dir=build-fuzz
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DENABLE_FUZZERS=ON -DENABLE_SANITIZERS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target fuzz_project fuzz_settings fuzz_geo >/dev/null

readers=(project settings geo)
pids=()
for reader in "${readers[@]}"; do
  work="$build_dir/fuzz-$reader"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  (cd "$work" &&
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "../tests/fuzz_$reader" -max_total_time="$seconds" \
      -timeout=10 -print_final_stats=1 -artifact_prefix=artifacts/ corpus "../../tests/fixtures/fuzz/$reader" \
      >log.txt 2>&1) &
  pids+=($!)
done

status=0
for i in "${!readers[@]}"; do
  log="$build_dir/fuzz-${readers[$i]}/log.txt"
  if wait "${pids[$i]}"; then
    echo "fuzz_${readers[$i]}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') inputs, no failure"
  else
    echo "fuzz_${readers[$i]} failed (inputs in $build_dir/fuzz-${readers[$i]}/artifacts):"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
