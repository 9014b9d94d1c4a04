#!/usr/bin/env bash
# The file conversation between two ovxcat processes: a whole file, a resumed file, a file of
# the updater's kind, and an offer from a peer the listener does not trust.
set -euo pipefail
cat_bin="$1"
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

lport=$((20000 + RANDOM % 20000))
oport=$((lport + 1))
"$cat_bin" listen --port "$lport" --bind 127.0.0.1 --trust 127.0.0.1:"$oport" \
  --recv-dir "$work/recv" --json >"$work/listen.log" &
pid=$!
for _ in $(seq 50); do grep -q listening "$work/listen.log" 2>/dev/null && break; sleep 0.1; done

offer() { "$cat_bin" offer --to 127.0.0.1:"$lport" --bind 127.0.0.1 --json "$@"; }
wait_for() { for _ in $(seq 100); do grep -q "$1" "$work/listen.log" && return 0; sleep 0.05; done; return 1; }

head -c 3000000 /dev/urandom >"$work/whole.bin"
offer --port "$oport" --file "$work/whole.bin" --file-id 1 >"$work/offer1.log"
grep -q '"event":"delivered"' "$work/offer1.log"
wait_for '"event":"file".*"path":"'"$work"'/recv/whole.bin"'
cmp "$work/whole.bin" "$work/recv/whole.bin"

# Resume: the receiver holds the first 1000 packages and a longer, stale tail.
head -c 2000000 /dev/urandom >"$work/resume.bin"
{ head -c 935000 "$work/resume.bin"; head -c 2000000 /dev/zero; } >"$work/recv/resume.bin"
offer --port "$oport" --file "$work/resume.bin" --file-id 2 --start-pos 935000 >"$work/offer2.log"
grep -q '"start_pos":935000' "$work/offer2.log"
wait_for '"path":"'"$work"'/recv/resume.bin"'
cmp "$work/resume.bin" "$work/recv/resume.bin"

head -c 5000 /dev/urandom >"$work/Upkeeper.ini"
offer --port "$oport" --file "$work/Upkeeper.ini" --file-id 3 --kind 11 >/dev/null
wait_for '"path":"'"$work"'/recv/upkeeper/Upkeeper.ini"'
cmp "$work/Upkeeper.ini" "$work/recv/upkeeper/Upkeeper.ini"

# From another port the offer is ignored: no answer, exit status 1.
status=0
offer --port "$((oport + 1))" --file "$work/whole.bin" --file-id 4 --timeout 1500 >"$work/untrusted.log" || status=$?
[ "$status" -eq 1 ]
grep -q '"event":"no_answer"' "$work/untrusted.log"
wait_for '"event":"offer_ignored"'
# Events come out in the order they happened: "offered" before "accepted" before "delivered",
# even when the answer overtakes the offering thread. Both processes share one processor,
# which makes that overtaking frequent.
kill "$pid"
wait "$pid" 2>/dev/null || true
taskset -c 0 "$cat_bin" listen --port "$lport" --bind 127.0.0.1 --trust 127.0.0.1:"$oport" \
  --recv-dir "$work/order" --json >"$work/listen.log" &
pid=$!
for _ in $(seq 50); do grep -q listening "$work/listen.log" 2>/dev/null && break; sleep 0.1; done
head -c 2000 /dev/urandom >"$work/small.bin"
for i in $(seq 40); do
  taskset -c 0 "$cat_bin" offer --to 127.0.0.1:"$lport" --bind 127.0.0.1 --port "$oport" \
    --file "$work/small.bin" --file-id $((100 + i)) --json >"$work/order.log"
  order=$(grep -o '"event":"[a-z_]*"' "$work/order.log" | tr '\n' ' ')
  [ "$order" = '"event":"offered" "event":"accepted" "event":"delivered" ' ] || {
    echo "run $i: events out of order: $order" >&2
    exit 1
  }
done
echo "ovxcat offer: ok"
