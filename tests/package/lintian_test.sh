#!/usr/bin/env bash
# The Debian package, as the distribution's own checker sees it: no error
# and no warning at the default level, and, with its informational tags
# shown, none of the hardening tags, no section that a strip should have
# left out, nothing said against the description and no misspelt word
# (cmake/lintian-overrides says why a word it reads in a binary is none).
# Needs the package that the test debian_package builds into
# BUILD_DIR/packages. Skipped (77)
# without lintian, an error then when CI=true; skipped too for a build that
# is not the kind a package is shipped from (BUILD says which it is).
# Usage: lintian_test.sh BUILD_DIR shipped|BUILD
set -uo pipefail
build=$1
kind=$2
if [ "$kind" != shipped ]; then
    echo "the package of this build ($kind) is not one to ship: skipped"
    exit 77
fi
if ! command -v lintian >/dev/null; then
    if [ "${CI:-}" = true ]; then
        echo "lintian is missing (install the package lintian), and CI asks for this check"
        exit 1
    fi
    echo "lintian is missing (install the package lintian): skipped"
    exit 77
fi
deb=$(find "$build/packages" -maxdepth 1 -name '*.deb' 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no package in $build/packages: the test debian_package builds it"; exit 1; }

# Every tag down to the pedantic ones, so that the hardening tags show;
# lintian's own remark about running as root is not a finding.
report=$(lintian --pedantic --display-info --show-overrides "$deb" 2>&1 | grep -v 'running with root privileges')
findings=$(grep -E '^[EW]: |^[IP]: [^ ]+ (hardening-|binary-has-unneeded-section|[a-z-]*description|spelling-error)' <<<"$report")
if [ -n "$findings" ]; then
    echo "lintian on $(basename "$deb"):"
    echo "$findings"
    exit 1
fi
echo "lintian on $(basename "$deb"): no error, warning, hardening, description or spelling tag"
[ -z "$report" ] || echo "$report"
