#!/usr/bin/env bash
# Start-up time to the first page's load end and whole-process memory (PSS of the browser
# and all its helper processes) with 1 and 10 tabs: Orbivex against Debian's chromium started
# headless on the same pages, in the same run. Pages are served on 127.0.0.1 only.
# Usage: bench/browser_startup.sh [build-dir]   (needs the `chromium` package; not run by ctest)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${RUNS:-3}
command -v chromium >/dev/null || { echo "chromium is not installed (apt-get install chromium)"; exit 1; }
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
sandbox=(); [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)

mkdir -p "$work/site"
for i in $(seq 1 10); do
  cat > "$work/site/p$i.html" <<HTML
<!DOCTYPE html><html><head><meta charset="utf-8"><title>Page $i</title>
<style>body{font-family:sans-serif} .c{display:inline-block;width:90px;height:60px;margin:4px;background:hsl($((i*30)),60%,60%)}</style>
</head><body><h1>Page $i</h1><p>$(printf 'Lorem ipsum dolor sit amet. %.0s' $(seq 1 60))</p>
$(printf '<div class="c"></div>%.0s' $(seq 1 80))<script>document.title += " ready";</script></body></html>
HTML
done
port=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
(cd "$work/site" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
sleep 0.5
urls=(); for i in $(seq 1 10); do urls+=("http://127.0.0.1:$port/p$i.html"); done

now_ms() { date +%s%3N; }
# Sum of PSS (kB) over a process and all its descendants.
tree_pss() {
  local pids=($1) frontier=($1) next
  while [ ${#frontier[@]} -gt 0 ]; do
    next=()
    for p in "${frontier[@]}"; do
      for c in $(cat /proc/$p/task/*/children 2>/dev/null); do next+=("$c"); pids+=("$c"); done
    done
    frontier=("${next[@]}")
  done
  local total=0 v
  for p in "${pids[@]}"; do
    v=$(awk '/^Pss:/{print $2}' /proc/$p/smaps_rollup 2>/dev/null || echo 0)
    total=$((total + ${v:-0}))
  done
  echo "$total"
}

# Orbivex with a private program folder; the pages' host is remembered for the Chromium engine
# (same engine as the baseline) unless ENGINE=IE.
prog="$work/prog"; mkdir -p "$prog"
cp -r "$build/Orbivex/." "$prog/"
engine=${ENGINE:-Webkit}
printf '[URL]\n127.0.0.1:%s=%s\n' "$port" "$engine" >> "$prog/Config.ini"
# SINGLE_CPU=0 lifts the browser's restriction to the first processor.
[ "${SINGLE_CPU:-1}" = 0 ] && sed -i 's/^\[Setting\]/[Setting]\nSingleProcessor=0/' "$prog/Config.ini"
orbivex_run() { # $1: number of tabs; prints "startup_ms pss_kB"
  local n=$1 log="$work/orbivex.log" t0 t1 pid
  rm -rf "$work/xdg"; mkdir -p "$work/xdg"
  t0=$(now_ms)
  XDG_CONFIG_HOME="$work/xdg" XDG_DATA_HOME="$work/xdg" ORBIVEX_TRACE=1 QT_QPA_PLATFORM=offscreen \
    "$prog/Orbivex" "${urls[@]:0:$n}" 2>"$log" & pid=$!
  until grep -q "Startup:first page loaded" "$log"; do sleep 0.01; done
  t1=$(now_ms)
  sleep "${SETTLE:-6}"
  echo "$((t1 - t0)) $(tree_pss $pid)"
  kill $pid; wait $pid 2>/dev/null || true
}
chromium_start() { # time to the first page's load end: --dump-dom returns after load
  local t0 t1
  rm -rf "$work/chr"
  t0=$(now_ms)
  chromium --headless --disable-gpu "${sandbox[@]}" --user-data-dir="$work/chr" --dump-dom "${urls[0]}" >/dev/null 2>&1
  t1=$(now_ms)
  echo $((t1 - t0))
}
chromium_mem() { # $1: number of tabs
  local n=$1 dport pid
  rm -rf "$work/chr"
  dport=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
  chromium --headless --disable-gpu "${sandbox[@]}" --user-data-dir="$work/chr" \
    --remote-debugging-address=127.0.0.1 --remote-debugging-port="$dport" "${urls[0]}" >/dev/null 2>&1 & pid=$!
  until curl -fs "http://127.0.0.1:$dport/json/version" >/dev/null; do sleep 0.05; done
  for u in "${urls[@]:1:$((n - 1))}"; do curl -fs -X PUT "http://127.0.0.1:$dport/json/new?$u" >/dev/null; done
  sleep "${SETTLE:-6}"
  tree_pss $pid
  kill $pid; wait $pid 2>/dev/null || true
}
median() { sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }

o_start=(); o_mem1=(); o_mem10=(); c_start=(); c_mem1=(); c_mem10=()
for r in $(seq 1 "$runs"); do
  read -r s m <<<"$(orbivex_run 1)"; o_start+=("$s"); o_mem1+=("$m")
  read -r s m <<<"$(orbivex_run 10)"; o_mem10+=("$m")
  c_start+=("$(chromium_start)")
  c_mem1+=("$(chromium_mem 1)")
  c_mem10+=("$(chromium_mem 10)")
done
os=$(printf '%s\n' "${o_start[@]}" | median); cs=$(printf '%s\n' "${c_start[@]}" | median)
om1=$(printf '%s\n' "${o_mem1[@]}" | median); cm1=$(printf '%s\n' "${c_mem1[@]}" | median)
om10=$(printf '%s\n' "${o_mem10[@]}" | median); cm10=$(printf '%s\n' "${c_mem10[@]}" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }
echo "engine for the pages: $engine, first processor only: ${SINGLE_CPU:-1}, runs: $runs (median)"
printf '%-34s %10s %10s %7s\n' "" "Orbivex" "chromium" "ratio"
printf '%-34s %8s ms %7s ms %7s\n' "start-up to first page load end" "$os" "$cs" "$(ratio "$os" "$cs")"
printf '%-34s %7s MiB %6s MiB %7s\n' "memory, 1 tab (PSS, all processes)" "$((om1 / 1024))" "$((cm1 / 1024))" "$(ratio "$om1" "$cm1")"
printf '%-34s %7s MiB %6s MiB %7s\n' "memory, 10 tabs" "$((om10 / 1024))" "$((cm10 / 1024))" "$(ratio "$om10" "$cm10")"
