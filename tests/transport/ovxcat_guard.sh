#!/usr/bin/env bash
# ovxcat under conditions it must survive: bind addresses that do not parse, folders that
# cannot be made, receive files that cannot be opened, descriptors running out, and streams
# whose sender goes quiet. It must refuse or report, never abort, and never print a delivery
# it did not save.
set -euo pipefail
cat_bin="$1"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
port() { echo $((20000 + RANDOM % 30000)); }
wait_listening() { for _ in $(seq 100); do grep -q listening "$1" 2>/dev/null && return 0; sleep 0.05; done; fail "no listener ($1)"; }

# Addresses that do not parse are refused instead of being bound as 255.255.255.255.
for bad in notanip 999.1.1.1; do
  status=0
  timeout 5 "$cat_bin" listen --port "$(port)" --bind "$bad" >"$work/bind.log" 2>&1 || status=$?
  [ "$status" -eq 1 ] || fail "listen --bind $bad: status $status"
  grep -q "cannot bind" "$work/bind.log" || fail "listen --bind $bad: no message"
  status=0
  timeout 5 "$cat_bin" send --to 127.0.0.1:9 --text x --bind "$bad" --timeout 1000 >"$work/bind.log" 2>&1 || status=$?
  [ "$status" -eq 1 ] && grep -q "cannot bind" "$work/bind.log" || fail "send --bind $bad: status $status"
done

# Folders that cannot be made are reported with a status, not an uncaught exception.
touch "$work/afile"
for opt in --out --recv-dir; do
  status=0
  timeout 5 "$cat_bin" listen --port "$(port)" --bind 127.0.0.1 "$opt" "$work/afile/sub" \
    >"$work/dir.log" 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "listen $opt into a file: status $status"
  grep -q "cannot use $opt" "$work/dir.log" || fail "listen $opt: no message"
done

# A stream the listener cannot store is refused: never acknowledged, never printed.
lport=$(port)
mkdir "$work/out"
"$cat_bin" listen --port "$lport" --bind 127.0.0.1 --out "$work/out" --timeout 1000 --json \
  >"$work/listen.log" 2>&1 &
pids+=($!)
wait_listening "$work/listen.log"
rm -rf "$work/out" && touch "$work/out"
head -c 5000 /dev/urandom >"$work/small.bin"
status=0
"$cat_bin" send --to 127.0.0.1:"$lport" --file "$work/small.bin" --timeout 1500 >/dev/null || status=$?
[ "$status" -eq 1 ] || fail "unstorable stream: sender status $status (reported delivered?)"
! grep -q '"event":"stream"' "$work/listen.log" || fail "listener printed a stream it did not save"

# A stream whose sender goes quiet leaves no ".part" behind once it times out.
rm -f "$work/out" && mkdir "$work/out"
truncate -s 2G "$work/sparse.bin"
"$cat_bin" send --to 127.0.0.1:"$lport" --file "$work/sparse.bin" --timeout 60000 >/dev/null 2>&1 &
sender=$!
pids+=($sender)
for _ in $(seq 100); do ls "$work/out"/*.part >/dev/null 2>&1 && break; sleep 0.02; done
kill -STOP "$sender"
ls "$work/out"/*.part >/dev/null 2>&1 || fail "no .part while receiving"
for _ in $(seq 150); do ls "$work/out"/*.part >/dev/null 2>&1 || break; sleep 0.1; done
! ls "$work/out"/*.part >/dev/null 2>&1 || fail ".part left after the stream timed out"
kill -9 "$sender"
wait "$sender" 2>/dev/null || true

# Descriptors running short: senders that stall hold their files open; while the listener has
# no descriptor to spare for a file, other streams are refused (their senders try again), and
# none is ever printed as saved without its file.
lport=$(port)
mkdir "$work/fd"
(ulimit -n 24 && exec "$cat_bin" listen --port "$lport" --bind 127.0.0.1 --out "$work/fd" \
  --timeout 1000 --json) >"$work/fd.log" 2>&1 &
pids+=($!)
wait_listening "$work/fd.log"
stalled=()
for i in $(seq 20); do
  "$cat_bin" send --to 127.0.0.1:"$lport" --file "$work/sparse.bin" --timeout 60000 >/dev/null 2>&1 &
  stalled+=($!)
  pids+=($!)
done
for _ in $(seq 250); do [ "$(ls "$work/fd" | wc -l)" -ge 4 ] && break; sleep 0.02; done
sleep 0.5
for p in "${stalled[@]}"; do kill -STOP "$p"; done
senders=()
for i in $(seq 5); do
  head -c 200000 /dev/urandom >"$work/in$i.bin"
  "$cat_bin" send --to 127.0.0.1:"$lport" --file "$work/in$i.bin" --timeout 20000 >/dev/null 2>&1 &
  senders+=($!)
done
delivered=0
for p in "${senders[@]}"; do wait "$p" && delivered=$((delivered + 1)) || true; done
sleep 0.3
saved=$(grep -c '"event":"stream"' "$work/fd.log" || true)
! grep '"event":"stream"' "$work/fd.log" | grep -vq '"path"' || fail "a stream printed without its file"
[ "$saved" -eq "$delivered" ] || fail "$delivered senders told delivered, $saved streams saved"
[ "$delivered" -eq 5 ] || fail "only $delivered of 5 streams got through once files were free"
for i in $(seq 5); do
  sum=$(sha1sum <"$work/in$i.bin" | cut -d' ' -f1)
  grep -q "$sum" <(sha1sum "$work/fd"/*.bin) || fail "stream $i is not in its file"
done
echo "ovxcat guard: ok"
