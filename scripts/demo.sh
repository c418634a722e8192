#!/usr/bin/env bash
# Builds qzsim and flashes a sample image on the simulated drive, live in
# this terminal. Installs the build tools first on a machine without them.
# Its options go on to qzsim, after the demo's own: --headless runs it
# without the live screen, as qzsim advises in a terminal too small for it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/packages.sh
source "$top/scripts/lib/packages.sh"
if ! command -v cmake >/dev/null || ! command -v g++ >/dev/null; then
  install_packages cmake g++
fi
# A build of its own, without the tests, so that it needs no test framework
# and leaves the test build alone.
cmake -S "$top" -B "$top/build-demo" -DQZ_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build-demo" -j"$(nproc)" --target qzsim
qzsim="$top/build-demo/tools/qzsim/qzsim"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$qzsim" --make-image fw --revision 2.10
"$qzsim" --drive primary-master --flash-seconds 6 "$@" fw && code=0 || code=$?
echo "qzsim ended with exit code $code"
