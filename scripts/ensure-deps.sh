#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (or those named), once.
# Sourced by run.sh, test.sh and the scripts in scripts/; does nothing when everything is present.
VELKOR_PACKAGES=(
  cmake g++ make pkg-config
  juce-modules-source
  libgtest-dev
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
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing missing packages: $(echo $missing | tr '\n' ' ')"
  $sudo apt-get update
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
}
