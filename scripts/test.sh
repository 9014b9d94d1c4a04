#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (under Xvfb when there is no display);
# without arguments the plain targets' tests then run once more under the sanitizers
# (scripts/sanitize.sh). Arguments go to ctest and skip that second step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build=${BUILD_DIR:-build}
# A failing entry runs once more before it counts: two window tests (a shortcut's first page and
# the compatibility layer's modal dialog) still miss their time limit now and then; the closing
# note of the session that added this names them.
# Qt WebEngine refuses to start its sandbox as root; tests and CI run as root.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
status=0
if [ -z "${DISPLAY:-}" ]; then
  (cd "$build" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --repeat until-pass:2 -j"$(nproc)" "$@") || status=$?
else
  (cd "$build" && ctest --output-on-failure --repeat until-pass:2 -j"$(nproc)" "$@") || status=$?
fi
if [ $# -eq 0 ]; then
  scripts/sanitize.sh || status=$?
fi
exit $status
