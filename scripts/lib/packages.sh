# Debian packages for the project's scripts. Sourced:
#
#   missing_packages PACKAGE...   prints those that are not installed
#   install_packages PACKAGE...   installs the missing ones with apt-get, as
#                                 root or through sudo; says what it installs;
#                                 fails when it cannot
#   know_package PACKAGE          reads the package lists when they do not
#                                 name PACKAGE yet (a machine whose lists
#                                 were never read), for apt-get download
#
# The package lists are read once per run (apt-get update) before the first
# install, and again when an install fails on a stale list.

missing_packages() {
  local package
  # Not a Debian system: nothing can be told, nothing is reported missing.
  command -v dpkg-query >/dev/null || return 0
  for package in "$@"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
      echo "$package"
  done
}

# The command that runs apt-get with the rights it needs, or nothing.
apt_runner() {
  command -v apt-get >/dev/null || return 1
  if [ "$(id -u)" = 0 ]; then
    echo env
  elif command -v sudo >/dev/null; then
    echo sudo
  else
    return 1
  fi
}

packages_lists_read=${packages_lists_read:-}

install_packages() {
  local missing runner
  missing=$(missing_packages "$@" | awk '!seen[$0]++' | tr '\n' ' ')
  missing=${missing% }
  [ -n "$missing" ] || return 0
  if ! runner=$(apt_runner); then
    echo "cannot install $missing: apt-get needs root, and there is no sudo" >&2
    return 1
  fi
  echo "installing $missing"
  # shellcheck disable=SC2086
  if [ -z "$packages_lists_read" ]; then
    $runner DEBIAN_FRONTEND=noninteractive apt-get update -qq -o DPkg::Lock::Timeout=600 || return 1
    packages_lists_read=1
  fi
  # shellcheck disable=SC2086
  $runner DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 $missing >/dev/null ||
    { $runner DEBIAN_FRONTEND=noninteractive apt-get update -qq -o DPkg::Lock::Timeout=600 &&
      $runner DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 $missing >/dev/null; }
}

know_package() {
  local runner
  apt-cache show "$1" >/dev/null 2>&1 && return 0
  runner=$(apt_runner) || return 1
  echo "reading the package lists for $1"
  $runner DEBIAN_FRONTEND=noninteractive apt-get update -qq -o DPkg::Lock::Timeout=600
}
