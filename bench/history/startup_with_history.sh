#!/usr/bin/env bash
# The browser's start-up to the first page's load end with an empty history against one of
# 100 000 visits (made by bench_history), alternating in the same run; medians with the load
# average. The page is served on 127.0.0.1 only.
# Usage: bench/history/startup_with_history.sh [build-dir]   (RUNS=5 by default)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work" /tmp/ovx-bench-history' EXIT
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

KEEP=1 "$build/bench/bench_history" >/dev/null
mkdir -p "$work/site" "$work/full/Orbivex" "$work/empty"
cp /tmp/ovx-bench-history/full.db "$work/full/Orbivex/History.db"
echo '<!DOCTYPE html><title>Start</title><p>start</p>' > "$work/site/index.html"
port=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
(cd "$work/site" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
sleep 0.5
prog="$work/prog"; mkdir -p "$prog"; cp -r "$build/Orbivex/." "$prog/"
printf '[URL]\n127.0.0.1:%s=Webkit\n' "$port" >> "$prog/Config.ini"

now_ms() { date +%s%3N; }
start_ms() { # $1: folder holding Orbivex/History.db (or none)
  local log="$work/log" t0 t1 pid
  rm -rf "$work/cfg"; mkdir -p "$work/cfg"
  t0=$(now_ms)
  XDG_CONFIG_HOME="$work/cfg" XDG_DATA_HOME="$1" ORBIVEX_TRACE=1 QT_QPA_PLATFORM=offscreen \
    "$prog/Orbivex" "http://127.0.0.1:$port/index.html" 2>"$log" & pid=$!
  until grep -q "Startup:first page loaded" "$log"; do sleep 0.01; done
  t1=$(now_ms)
  kill $pid; wait $pid 2>/dev/null || true
  echo $((t1 - t0))
}
median() { sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }
empty=(); full=()
for r in $(seq 1 "$runs"); do
  rm -rf "$work/empty"; mkdir -p "$work/empty"
  empty+=("$(start_ms "$work/empty")")
  full+=("$(start_ms "$work/full")")
done
e=$(printf '%s\n' "${empty[@]}" | median); f=$(printf '%s\n' "${full[@]}" | median)
echo "start-up to the first page: empty history ${e} ms, 100000 visits ${f} ms (runs: ${empty[*]} / ${full[*]})"
echo "ratio full/empty $(echo "scale=3; $f / $e" | bc); load average $(cut -d' ' -f1-3 /proc/loadavg)"
