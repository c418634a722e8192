#!/usr/bin/env bash
# CI for the hardening: the whole test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (preset asan, in build-asan/), the static
# analysis of the core, and each fuzz target for a few seconds (its kept
# regression inputs first). QZ_FUZZ_SECONDS sets the fuzzing time per
# target (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${QZ_FUZZ_SECONDS:-10}

# shellcheck source=lib/packages.sh
source scripts/lib/packages.sh
# Without its tools the hardening is skipped (exit code 77), unless
# QZ_REQUIRE_HARDENING=1 asks for it.
packages=(cmake g++ libgtest-dev clang clang-tidy cppcheck libclang-rt-dev)
if ! install_packages "${packages[@]}"; then
  echo "hardening: needs $(missing_packages "${packages[@]}" | tr '\n' ' ')" >&2
  [ "${QZ_REQUIRE_HARDENING:-}" = 1 ] && exit 1
  echo "hardening: skipped" >&2
  exit 77
fi

echo "== test suite under ASan and UBSan"
cmake --workflow --preset asan

echo "== static analysis of the core"
scripts/analyse.sh

mkdir -p build-fuzz/logs
for target in command_line console whole_run recording; do
  echo "== fuzz $target, ${seconds} s"
  log=build-fuzz/logs/ci-$target.log
  if ! fuzz/run.sh "$target" "$seconds" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz $target: failed (input in build-fuzz/artifacts/$target/)" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)|regression inputs|Executed' "$log" | tail -n 4
done
echo "hardening: sanitizers, analysis and fuzz smoke runs passed"
