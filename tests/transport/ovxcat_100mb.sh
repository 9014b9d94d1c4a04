#!/usr/bin/env bash
# Moves a 100 MB file between two ovxcat processes, directly and through an ovxcat relay, and
# checks that both copies arrive intact.
set -euo pipefail
cat_bin="$1"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

lport=$((20000 + RANDOM % 20000))
rport=$((lport + 1))
"$cat_bin" listen --port "$lport" --bind 127.0.0.1 --out "$work/out" --json >"$work/listen.log" &
pids+=($!)
"$cat_bin" relay --port "$rport" --bind 127.0.0.1 >"$work/relay.log" &
pids+=($!)
for _ in $(seq 50); do grep -q listening "$work/listen.log" 2>/dev/null && break; sleep 0.1; done

head -c 100000000 /dev/urandom >"$work/data.bin"
start=$(date +%s.%N)
"$cat_bin" send --to 127.0.0.1:"$lport" --file "$work/data.bin" --task-id 1 --json
mid=$(date +%s.%N)
"$cat_bin" send --to 127.0.0.1:"$lport" --via 127.0.0.1:"$rport" --file "$work/data.bin" --task-id 2 --json
end=$(date +%s.%N)
sleep 0.5
cmp "$work/data.bin" "$work/out/task-1.bin"
cmp "$work/data.bin" "$work/out/task-2.bin"
grep -q '"event":"file".*"size":100000000' "$work/listen.log"
echo "direct: $(echo "$mid - $start" | bc) s, relayed: $(echo "$end - $mid" | bc) s"
