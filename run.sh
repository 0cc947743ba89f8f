#!/usr/bin/env bash
# Installs what is missing, builds, and opens the converter's window.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure-deps.sh
velkor_ensure_deps

cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j "$(nproc)" --target VelkorPresetConverter

app=$(find build -type f -name 'Velkor Preset Converter' -perm -u+x | head -n 1)

if [ -z "${DISPLAY:-}" ]; then
  echo "No DISPLAY is set: running the window under a virtual X display (xvfb-run)."
  exec xvfb-run -a "$app"
fi
exec "$app"
