#!/usr/bin/env bash
# The transport over a link with a real round trip: two private network namespaces joined by
# a virtual Ethernet wire (vde_switch on each side, wirefilter between them) that delays every
# frame by half the round trip each way, with optional random loss. Per case it moves a file
# (20 MB by default) with `ovxcat send --file` to `ovxcat listen --out` on each timing, and the
# same bytes over TCP, and prints the goodput, the ratio to TCP on the same wire, and the ratio
# to what the transport's window allows (128 packages of 935 bytes per round trip).
# Usage: bench/transport/netns_delay.sh [build-dir] [megabytes]   (RTT_MS=50, LOSSES="0 1" in
#        percent, each in fresh namespaces; RUNS=1). Needs root or user namespaces, vde_switch, wirefilter and python3.
# Not run by ctest. The host's network is never touched: both hosts live in namespaces made
# here, and the addresses exist only on the wire between them.
set -euo pipefail
source "$(dirname "$0")/../../tests/transport/netns_common.sh"

if [[ -z "${OVX_NETNS_WORK:-}" ]]; then
  build=$(realpath "${1:-build}")
  [[ -x "$build/bin/ovxcat" ]] || { echo "no $build/bin/ovxcat (build the ovxcat target)"; exit 1; }
  for tool in unshare nsenter ip vde_switch wirefilter python3 bc; do
    command -v "$tool" >/dev/null || { echo "'$tool' is not installed"; exit 1; }
  done
  # One pair of fresh namespaces per loss rate.
  if [[ -z "${OVX_DELAY_LOSS:-}" ]]; then
    for loss in ${LOSSES:-0 1}; do
      OVX_DELAY_LOSS=$loss "$0" "$build" "${2:-20}" || exit $?
    done
    exit 0
  fi
  netns_run_inside "$0" "$build/bin/ovxcat" "${2:-20}"
fi

# Inside the first namespace (PID 1): this is host A; host B is a second network namespace
# kept by a bind mount in this private mount namespace.
cat_bin="$1"
mb="$2"
work="$OVX_NETNS_WORK"
rtt=${RTT_MS:-50}
loss=$OVX_DELAY_LOSS
runs=${RUNS:-1}
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

netns_make_peer "$work/host-b"
ip link set lo up
inb() { nsenter --net="$work/host-b" "$@"; }
inb ip link set lo up

# The switches run as daemons (they end at the first end of their input otherwise); they are
# in this PID namespace, so they end with it.
vde_switch --daemon --tap tapa --sock "$work/swa" </dev/null >"$work/swa.log" 2>&1
inb vde_switch --daemon --tap tapb --sock "$work/swb" </dev/null >"$work/swb.log" 2>&1
for _ in $(seq 50); do
  [[ -S "$work/swa/ctl" && -S "$work/swb/ctl" ]] && ip link show tapa >/dev/null 2>&1 &&
    inb ip link show tapb >/dev/null 2>&1 && break
  sleep 0.1
done
ip addr add 10.231.0.1/24 dev tapa
ip link set tapa up
inb ip addr add 10.231.0.2/24 dev tapb
inb ip link set tapb up

start_wire() { # start_wire LOSS_PERCENT
  sleep infinity | wirefilter -v "$work/swa:$work/swb" -d "$((rtt / 2))" -l "$1" \
    >"$work/wire.log" 2>&1 &
  pids+=($!)
  # B answers a connection to a closed port with a reset once frames cross the wire.
  for _ in $(seq 100); do
    python3 -c '
import socket
try: socket.create_connection(("10.231.0.2", 9), timeout=1)
except ConnectionRefusedError: raise SystemExit(0)
except OSError: raise SystemExit(1)' && return 0
    sleep 0.1
  done
  echo "the wire did not come up"
  exit 1
}

# Plain TCP on the same wire: B takes bytes until the end and says how many.
tcp_seconds() {
  inb python3 -c '
import socket
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("10.231.0.2", 32100)); s.listen(1); print("ready", flush=True)
c, _ = s.accept(); n = 0
while True:
    b = c.recv(1 << 20)
    if not b: break
    n += len(b)
c.sendall(str(n).encode()); c.close()' >"$work/tcp.log" &
  local server=$!
  for _ in $(seq 50); do grep -q ready "$work/tcp.log" 2>/dev/null && break; sleep 0.1; done
  python3 -c '
import socket, sys, time
data = open(sys.argv[1], "rb").read()
start = time.monotonic()
c = socket.create_connection(("10.231.0.2", 32100))
c.sendall(data); c.shutdown(socket.SHUT_WR)
got = int(c.recv(64) or b"0")
took = time.monotonic() - start
print("%.3f" % took if got == len(data) else "short")' "$work/data.bin"
  wait "$server" 2>/dev/null || true
}

head -c $((mb * 1000000)) /dev/urandom >"$work/data.bin"
inb "$cat_bin" listen --port 31000 --bind 10.231.0.2 --out "$work/out" --json >"$work/listen.log" &
pids+=($!)
for _ in $(seq 50); do grep -q listening "$work/listen.log" 2>/dev/null && break; sleep 0.1; done

window=$(echo "scale=3; 128 * 935 / ($rtt / 1000) / 1000000" | bc)
echo "$mb MB over a ${rtt} ms round trip; the window allows $window MB/s;" \
  "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-7s %-4s %-11s %8s %8s %7s %9s %6s %7s\n' loss run sender seconds MB/s "x-TCP" \
  "x-window" intact resent
task=0
start_wire "$loss"
for run in $(seq "$runs"); do
  tcp=$(tcp_seconds)
  tcp_rate=$(echo "scale=3; $mb / $tcp" | bc)
  printf '%-7s %-4s %-11s %8s %8s %7s %9s %6s %7s\n' "$loss %" "$run" TCP "$tcp" "$tcp_rate" \
    1.00 - yes -
  for timing in fixed round-trip; do
    task=$((task + 1))
    begin=$(date +%s.%N)
    rc=0
    "$cat_bin" send --to 10.231.0.2:31000 --bind 10.231.0.1 --file "$work/data.bin" \
      --task-id "$task" --json --timing "$timing" >"$work/send.log" || rc=$?
    end=$(date +%s.%N)
    for _ in $(seq 50); do grep -q "\"guid\":$task," "$work/listen.log" && break; sleep 0.1; done
    intact=no
    [[ $rc -eq 0 ]] && cmp -s "$work/data.bin" "$work/out/task-$task.bin" && intact=yes
    secs=$(echo "$end - $begin" | bc)
    rate=$(echo "scale=3; $mb / $secs" | bc)
    resent=$(json_field resent "$(tail -n 1 "$work/send.log")")
    printf '%-7s %-4s %-11s %8.2f %8s %7.2f %9.2f %6s %7s\n' "$loss %" "$run" "$timing" \
      "$secs" "$rate" "$(echo "scale=4; $rate / $tcp_rate" | bc)" \
      "$(echo "scale=4; $rate / $window" | bc)" "$intact" "${resent:-?}"
    rm -f "$work/out/task-$task.bin"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
