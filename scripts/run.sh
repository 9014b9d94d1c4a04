#!/usr/bin/env bash
# Builds the browser and starts it from the program folder (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build=${BUILD_DIR:-build}
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/Orbivex/Orbivex" "$@"
fi
exec "$build/Orbivex/Orbivex" "$@"
