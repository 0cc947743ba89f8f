#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (or those named), once.
# Sourced by run.sh, test.sh and the scripts in scripts/; does nothing when everything is present.
VELKOR_PACKAGES=(
  cmake g++ make pkg-config
  juce-modules-source
  libgtest-dev
  libexpat1-dev                # the XML parser the reader builds on
  libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  xvfb xauth
  clang libclang-rt-dev llvm   # the fuzz target: clang, libFuzzer and sanitizer runtimes, llvm-symbolizer
)

# Both take a list of packages; without one, VELKOR_PACKAGES.
velkor_missing_packages() {
  local p
  [ $# -gt 0 ] || set -- "${VELKOR_PACKAGES[@]}"
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$p"
    fi
  done
}

velkor_ensure_deps() {
  local missing
  missing=$(velkor_missing_packages "$@")
  [ -z "$missing" ] && return 0
  local sudo="" list
  list=$(echo $missing)
  if [ "$(id -u)" -ne 0 ]; then
    # Installing needs root once; a plain Debian has no sudo unless it was set up.
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing packages: $list" >&2
      echo "Installing them needs root. Run once as root (su -), then run this script again:" >&2
      echo "  apt-get update && apt-get install -y --no-install-recommends $list" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  echo "Installing missing packages: $list"
  $sudo apt-get update
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
}
