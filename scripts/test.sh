#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test; then runs the unit tests again in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (skipped with SKIP_SANITIZERS=1), and, when clang++
# is present, a bounded libFuzzer run of the three readers (skipped with SKIP_FUZZING=1).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --test-dir "${BUILD_DIR:-build}" -j "$(nproc)" --output-on-failure
if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  BUILD_DIR=build-sanitizers scripts/build.sh -DENABLE_SANITIZERS=ON >/dev/null
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-sanitizers -L unit -j "$(nproc)" --output-on-failure
fi
if [ "${SKIP_FUZZING:-0}" != 1 ] && command -v clang++ >/dev/null; then
  scripts/fuzz.sh
fi
