#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test; then runs the unit and whole-program tests again
# in a clang build with AddressSanitizer and UndefinedBehaviorSanitizer, float casts and float
# divisions by zero included (skipped with SKIP_SANITIZERS=1), and a bounded libFuzzer run of the
# three readers (skipped with SKIP_FUZZING=1). Every build fails on a compiler warning. Inside a git
# checkout, fails when the tests left a new or changed file in it.
set -euo pipefail
cd "$(dirname "$0")/.."

# Untracked (not ignored) and changed files of the checkout, with their contents' digests.
checkout_state() {
  git status --porcelain --untracked-files=all
  git ls-files -z --modified --others --exclude-standard | xargs -0 -r sha1sum 2>/dev/null || true
}
in_checkout=0
git rev-parse --is-inside-work-tree >/dev/null 2>&1 && in_checkout=1
[ "$in_checkout" = 1 ] && before=$(checkout_state)
check_checkout() {
  [ "$in_checkout" = 1 ] || return 0
  local after
  after=$(checkout_state)
  if [ "$after" != "$before" ]; then
    echo "The tests left files in the checkout:" >&2
    diff <(echo "$before") <(echo "$after") >&2 || true
    return 1
  fi
}

scripts/setup.sh
scripts/build.sh -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
ctest --test-dir "${BUILD_DIR:-build}" -j "$(nproc)" --output-on-failure
check_checkout
if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  BUILD_DIR=build-sanitizers scripts/build.sh -DCMAKE_CXX_COMPILER=clang++ -DENABLE_SANITIZERS=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 LSAN_OPTIONS=suppressions="$PWD/tests/sanitizers/lsan.supp" \
    ctest --test-dir build-sanitizers -L 'unit|e2e' -j "$(nproc)" --output-on-failure
  check_checkout
fi
if [ "${SKIP_FUZZING:-0}" != 1 ]; then
  scripts/fuzz.sh
fi
check_checkout
