#!/usr/bin/env bash
# Static analysis of the portable core: clang-tidy with the checks that
# .clang-tidy keeps, then cppcheck with every check on but those that
# scripts/cppcheck-suppressions.txt names. Any finding fails the script.
# Usage: scripts/analyse.sh
set -euo pipefail
cd "$(dirname "$0")/.."
core=(src/run src/drive src/transfer src/screen)
mapfile -t sources < <(find "${core[@]}" -name '*.cpp' | sort)

# The flags of the freestanding DOS build: the core sees no hosted library.
flags=(-std=c++20 -Isrc -ffreestanding -fno-exceptions -fno-rtti)

status=0
echo "clang-tidy: ${#sources[@]} sources"
for source in "${sources[@]}"; do
  if ! clang-tidy --quiet "$source" -- "${flags[@]}" 2>/dev/null; then
    echo "clang-tidy: findings in $source" >&2
    status=1
  fi
done

echo "cppcheck: ${core[*]}"
cppcheck --std=c++20 --language=c++ --enable=all --inconclusive --inline-suppr --quiet \
  --suppressions-list=scripts/cppcheck-suppressions.txt --error-exitcode=1 \
  -Isrc "${core[@]}" || status=1

if [ "$status" -eq 0 ]; then echo "analysis: clean"; else echo "analysis: findings" >&2; fi
exit "$status"
