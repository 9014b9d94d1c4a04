#!/usr/bin/env bash
# The browser's start-up to the first page's load end with an empty [URL] section in
# Config.ini against one of 100 000 remembered hosts, alternating in the same run; medians
# with the load average. The page is served on 127.0.0.1 only.
# Usage: bench/profile/startup_with_url_section.sh [build-dir]   (RUNS=5, HOSTS=100000)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${RUNS:-5}
hosts=${HOSTS:-100000}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

mkdir -p "$work/site"
echo '<!DOCTYPE html><title>Start</title><p>start</p>' > "$work/site/index.html"
port=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
(cd "$work/site" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
sleep 0.5
prog="$work/prog"; mkdir -p "$prog"; cp -r "$build/Orbivex/." "$prog/"
cp "$prog/Config.ini" "$work/base.ini"
printf '[URL]\r\n127.0.0.1:%s=Webkit\r\n' "$port" >> "$work/base.ini"
cp "$work/base.ini" "$work/empty.ini"
{ cat "$work/base.ini"; seq 1 "$hosts" | awk '{printf "host%d.example.org=%s\r\n", $1, ($1 % 2 ? "Webkit" : "IE")}'; } > "$work/full.ini"

now_ms() { date +%s%3N; }
start_ms() { # $1: the Config.ini to start with
  local log="$work/log" t0 t1 pid
  # The user's file was written long before; the close sequence of the last run rewrote ours.
  cp "$1" "$prog/Config.ini"; touch -d '1 hour ago' "$prog/Config.ini"
  rm -rf "$work/cfg"; mkdir -p "$work/cfg"
  t0=$(now_ms)
  XDG_CONFIG_HOME="$work/cfg" XDG_DATA_HOME="$work/cfg" ORBIVEX_TRACE=1 QT_QPA_PLATFORM=offscreen \
    taskset -c "${CPUS:-2-5}" "$prog/Orbivex" "http://127.0.0.1:$port/index.html" 2>"$log" & pid=$!
  until grep -q "Startup:first page loaded" "$log"; do sleep 0.01; done
  t1=$(now_ms)
  kill $pid; wait $pid 2>/dev/null || true
  echo $((t1 - t0))
}
median() { sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }
empty=(); full=()
for r in $(seq 1 "$runs"); do
  empty+=("$(start_ms "$work/empty.ini")")
  full+=("$(start_ms "$work/full.ini")")
done
e=$(printf '%s\n' "${empty[@]}" | median); f=$(printf '%s\n' "${full[@]}" | median)
echo "start-up to the first page: empty [URL] ${e} ms, ${hosts} hosts ${f} ms, adds $((f - e)) ms (runs: ${empty[*]} / ${full[*]})"
echo "ratio full/empty $(echo "scale=3; $f / $e" | bc); load average $(cut -d' ' -f1-3 /proc/loadavg)"
