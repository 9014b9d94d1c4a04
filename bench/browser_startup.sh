#!/usr/bin/env bash
# Orbivex against Debian's Chromium (with a window) and Falkon under one Xvfb, launch by launch
# in turns, pinned to the same cores: start to the first page's load end and first frame, new
# tab (Enter to load end), whole-process memory (PSS) with 1 and 10 tabs and with 10 tabs of a
# 300-formula KaTeX page. Prints medians and Orbivex's ratios against each and the best.
# Everything runs in a private network namespace that has only loopback.
# Usage: bench/browser_startup.sh [build-dir]
#   RUNS=5 CORES=0-2 SETTLE=5 ENGINE=Webkit|IE SINGLE_CPU=0|1 ONLY=orbivex,chromium,falkon
#   BEFORE=other-build-dir (another Orbivex build, run in the same turns and shown as "before")
# (not run by ctest; installs chromium, falkon, xdotool and xvfb when missing)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
katex="$build/data/tessary/npm/node_modules/katex/dist"
[ -x "$build/Orbivex/Orbivex" ] || { echo "no $build/Orbivex/Orbivex: build first"; exit 1; }
[ -f "$katex/katex.min.js" ] || { echo "no KaTeX in $katex: build the data targets first"; exit 1; }

missing=()
for tool in chromium:chromium falkon:falkon xdotool:xdotool Xvfb:xvfb unshare:util-linux ip:iproute2; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=(); [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" ||
    { "${sudo[@]}" apt-get update && "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; }
fi

args=(--build "$build" --katex "$katex" --runs "${RUNS:-5}" --cores "${CORES:-0-2}"
      --settle "${SETTLE:-5}" --engine "${ENGINE:-Webkit}" --only "${ONLY:-orbivex,chromium,falkon}")
[ -n "${SINGLE_CPU:-}" ] && args+=(--single-cpu "$SINGLE_CPU")
[ -n "${BEFORE:-}" ] && args+=(--before "$(realpath "$BEFORE")")

# Inside the namespace: loopback up, an X server of our own, then the contenders.
inner=$(cat <<'SH'
set -euo pipefail
ip link set lo up
display=
for d in $(seq $(( 200 + RANDOM % 200 )) 499); do [ -e "/tmp/.X$d-lock" ] || { display=:$d; break; }; done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY=$display python3 "$@"
SH
)
if [ "$(id -u)" -eq 0 ]; then
  unshare --net bash -c "$inner" bench "$here/browser/compare_browsers.py" "${args[@]}"
else
  unshare --map-root-user --net bash -c "$inner" bench "$here/browser/compare_browsers.py" "${args[@]}"
fi
