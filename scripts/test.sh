#!/usr/bin/env bash
# Every test of the project, from a machine with nothing installed: installs
# the Debian packages each part needs when they are missing (apt-get, as
# root or through sudo), then runs the parts in turn, prints a summary per
# part and ends with "N passed, N failed". Exits non-zero if any part fails.
#
#   scripts/test.sh [PART...]      (parts: see the list below; default all)
#
# The qemu-native part builds an emulator with a native-mode PCI IDE
# controller once per machine (about a minute on 8 cores) and keeps it in
# a cache outside the project; see docs/native-pci-qemu.md.
#
# A part whose optional packages cannot be installed is skipped with a
# message naming them; with its QZ_REQUIRE_* variable set to 1 it fails
# instead. CI=true sets them all. QZ_FUZZ_SECONDS sets the fuzzing time per
# target of the hardening part (default 10).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# shellcheck source=lib/packages.sh
source "$top/scripts/lib/packages.sh"

if [ "${CI:-}" = true ]; then
  export QZ_REQUIRE_DOS=1 QZ_REQUIRE_HARDENING=1 QZ_REQUIRE_QEMU=1
fi

# The parts, run in this order: NAME | the variable that makes missing
# packages an error (none: always required) | PACKAGES | COMMAND
build="cmake --preset default && cmake --build --preset default"
parts=(
  "suite||cmake g++ libgtest-dev lintian locales|$build && ctest --preset default -LE dos && campaign_summary"
  "dos|QZ_REQUIRE_DOS|cmake g++ libgtest-dev g++-multilib dosbox|$build && ctest --preset default -L dos"
  "hardening|QZ_REQUIRE_HARDENING|cmake g++ libgtest-dev clang clang-tidy cppcheck libclang-rt-dev|scripts/ci_hardening.sh"
  "qemu-linux|QZ_REQUIRE_QEMU|cmake g++ qemu-system-x86 busybox-static tmux locales|know_package linux-image-amd64 && tests/qemu/run_tests.sh"
  "qemu-freedos-qzinfo|QZ_REQUIRE_QEMU|cmake g++ libgtest-dev g++-multilib qemu-system-x86 mtools|$build && tests/qemu_dos/qzinfo_test.sh build/src/platform/dos/QZINFO.COM build/qemu_dos/qzinfo"
  "qemu-freedos-qzload|QZ_REQUIRE_QEMU|cmake g++ libgtest-dev g++-multilib qemu-system-x86 mtools|$build && tests/qemu_dos/run_tests.sh && tests/qemu_dos/reset_key_test.sh build/src/platform/dos/RESETKEY.COM build/qemu_dos/reset_key"
  "qemu-native|QZ_REQUIRE_QEMU|cmake g++ libgtest-dev g++-multilib qemu-system-x86 busybox-static tmux locales mtools xorriso patch dpkg-dev meson ninja-build flex bison pkg-config libglib2.0-dev libpixman-1-dev zlib1g-dev libfdt-dev|$build && know_package linux-image-amd64 && tests/qemu_native/run_tests.sh"
  "boot-media|QZ_REQUIRE_QEMU|cmake g++ g++-multilib qemu-system-x86 mtools grub-pc-bin grub-efi-amd64-bin xorriso ovmf busybox-static patch dpkg-dev meson ninja-build flex bison pkg-config libglib2.0-dev libpixman-1-dev zlib1g-dev libfdt-dev|know_package linux-image-amd64 && tests/boot_media/run_tests.sh"
)

# A part's own check may still find something missing (a file, not a
# package): it then ends with this code and is skipped.
skipped_code=77

# The hostile-drive campaign's figures, from the log of the suite just run:
# its shards' figures added up (the longest run is the longest of all).
campaign_summary() {
  grep -h -E '^(hostile campaign:|exit codes:|invariant failures:)' build/Testing/Temporary/LastTest.log |
    awk '
      # The number just before WORD in the line.
      function before(word,   i, w) {
        for (i = 2; i <= NF; i++) { w = $i; gsub(/[,:]/, "", w); if (w == word) return $(i - 1) + 0 }
        return 0
      }
      /^hostile campaign:/ {
        shards++; seeds += before("seeds"); scenarios = before("scenarios"); runs += before("runs")
        bent += before("reads"); if (before("ms") > longest) longest = before("ms"); allowed = before("allowed")
      }
      /^exit codes:/ { for (i = 3; i < NF; i += 2) { code = $i + 0; if (!(code in count)) codes[++n] = code; count[code] += $(i + 1) } }
      /^invariant failures:/ { failures += $3 }
      END {
        if (shards == 0) exit
        printf "hostile campaign: %d seeds run in %d shards, %d scenarios, %d runs, %d reads bent, longest run %d ms of %d allowed\n",
               seeds, shards, scenarios, runs, bent, longest, allowed
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (codes[j] < codes[i]) { t = codes[i]; codes[i] = codes[j]; codes[j] = t }
        printf "exit codes:"
        for (i = 1; i <= n; i++) printf " %d: %d", codes[i], count[codes[i]]
        printf "\ninvariant failures: %d\n", failures
      }' || true
}

part_field() {  # LINE INDEX
  local IFS='|'
  # shellcheck disable=SC2206
  local fields=($1)
  echo "${fields[$2]:-}"
}

selected() {  # NAME
  [ ${#wanted[@]} -eq 0 ] && return 0
  local name
  for name in "${wanted[@]}"; do [ "$name" = "$1" ] && return 0; done
  return 1
}

wanted=("$@")
for name in "${wanted[@]}"; do
  known=
  for part in "${parts[@]}"; do [ "$(part_field "$part" 0)" = "$name" ] && known=1; done
  [ -n "$known" ] || { echo "test.sh: no part $name" >&2; exit 2; }
done

# Everything the selected parts need, in one install.
needed=()
for part in "${parts[@]}"; do
  # shellcheck disable=SC2206
  selected "$(part_field "$part" 0)" && needed+=($(part_field "$part" 2))
done
if [ -n "$(missing_packages "${needed[@]}")" ]; then
  install_packages "${needed[@]}" || echo "test.sh: some packages could not be installed" >&2
fi

passed=0
failed=0
summary=()
for part in "${parts[@]}"; do
  name=$(part_field "$part" 0)
  selected "$name" || continue
  require=$(part_field "$part" 1)
  command=$(part_field "$part" 3)
  # shellcheck disable=SC2046
  absent=$(missing_packages $(part_field "$part" 2) | tr '\n' ' ')
  absent=${absent% }
  if [ -n "$absent" ]; then
    if [ -z "$require" ] || [ "${!require:-}" = 1 ]; then
      summary+=("$name: FAILED, not installed: $absent")
      failed=$((failed + 1))
    else
      summary+=("$name: skipped, not installed: $absent (set $require=1 to make this an error)")
    fi
    continue
  fi
  echo "== $name: $command"
  start=$SECONDS
  # The commands chain their steps with &&: the first that fails fails the part.
  code=0
  (eval "$command") || code=$?
  if [ "$code" = 0 ]; then
    summary+=("$name: passed in $((SECONDS - start)) s")
    passed=$((passed + 1))
  elif [ "$code" = "$skipped_code" ]; then
    summary+=("$name: skipped (see its message above)")
  else
    summary+=("$name: FAILED after $((SECONDS - start)) s ($command)")
    failed=$((failed + 1))
  fi
done

echo "== summary"
printf '%s\n' "${summary[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
