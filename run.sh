#!/usr/bin/env bash
# Installs what is missing, builds, and opens the converter's window.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure-deps.sh
# "Go To Folder" hands the folder to the desktop's opener, xdg-open.
VELKOR_PACKAGES+=(xdg-utils)
velkor_ensure_deps

# An optimised build in a folder of its own, so that this script and test.sh
# (Debug, in build/) never rebuild each other's work.
cmake -S . -B build-app -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-app -j "$(nproc)" --target VelkorPresetConverter

app=$(find build-app -type f -name 'Velkor Preset Converter' -perm -u+x | head -n 1)

if [ -z "${DISPLAY:-}" ]; then
  echo "No DISPLAY is set: running the window under a virtual X display (xvfb-run)."
  exec xvfb-run -a "$app"
fi
exec "$app"
