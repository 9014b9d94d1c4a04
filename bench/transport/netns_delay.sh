#!/usr/bin/env bash
# The transport against what users would pick instead, on a link with a real round trip: two
# private network namespaces joined by a virtual Ethernet wire (vde_switch on each side,
# wirefilter between them delaying every frame by half the round trip each way, with optional
# random loss). Per case the same file (MB, 20 by default) goes, in alternating order round by
# round, over TCP cubic, TCP BBR, QUIC (ngtcp2's example client and server), KCP (kcptun, its
# default windows and 1024-package ones), UDT (udt_copy.cpp, built here against libudt) and
# ovxcat on the fixed and the round-trip timing; every copy is checked by its SHA-256. Prints
# each round, then the medians in MB/s, ovxcat's ratio to TCP BBR and to the best contender,
# with the load average.
# Cases (arguments): RTT/LOSS, e.g. 50/1 (ms, percent); "lo" (loopback in one namespace with
# MTU 1500 and offloads off, as on a real path: also CPU seconds per GB of both ends);
# "fair" (a 100 Mbit/s bottleneck at 50 ms: ovxcat beside TCP cubic, and two ovxcat, each
# one's share of the link while both run).
# Usage: bench/transport/netns_delay.sh [build-dir] [CASE...]   (default cases:
#        10/0 50/0 50/1 50/5 150/0 150/1). Env: MB=20, ROUNDS=3, CONTENDERS (a subset of
#        "cubic bbr quic kcp kcp1024 udt fixed round-trip"), BEFORE=an older ovxcat, measured
#        as "before" on the round-trip timing beside the others, CAP=40 (seconds a transfer
#        may take before it counts as failed).
# Missing contenders are installed with apt-get (they are benchmark tools, not dependencies of
# the programs); one that cannot be installed is left out and named. Needs root or user
# namespaces. Not run by ctest. The host's network is never touched: both hosts live in
# namespaces made here (checked before anything is set up), and the addresses exist only on
# the wire between them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/transport/netns_common.sh"
all_contenders="cubic bbr quic kcp kcp1024 udt fixed round-trip"

if [[ -z "${OVX_NETNS_WORK:-}" ]]; then
  build=build
  if [[ $# -gt 0 && -d "$1" ]]; then
    build=$1
    shift
  fi
  build=$(realpath "$build")
  [[ -x "$build/bin/ovxcat" ]] || { echo "no $build/bin/ovxcat (build the ovxcat target)"; exit 1; }
  cases=("$@")
  [[ ${#cases[@]} -gt 0 ]] || cases=(10/0 50/0 50/1 50/5 150/0 150/1)
  for tool in unshare nsenter ip vde_switch wirefilter python3 bc sha256sum; do
    command -v "$tool" >/dev/null || { echo "'$tool' is not installed"; exit 1; }
  done
  # The contenders' tools, installed when missing.
  want=()
  command -v gtlsserver >/dev/null || want+=(ngtcp2-server ngtcp2-client)
  command -v kcptun-server >/dev/null || want+=(kcptun)
  [[ -f /usr/include/udt/udt.h ]] || want+=(libudt-dev)
  command -v ethtool >/dev/null || want+=(ethtool)
  command -v openssl >/dev/null || want+=(openssl)
  if [[ ${#want[@]} -gt 0 ]]; then
    echo "installing ${want[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${want[@]}" \
      >/dev/null 2>&1 || echo "could not install all of: ${want[*]}"
  fi
  tools=$(mktemp -d)
  trap 'rm -rf "$tools"' EXIT
  if [[ -f /usr/include/udt/udt.h ]] && command -v g++ >/dev/null; then
    g++ -O2 -std=c++17 -o "$tools/udt_copy" "$here/udt_copy.cpp" -ludt -lpthread 2>/dev/null ||
      echo "udt_copy did not build: UDT left out"
  fi
  have=""
  for c in ${CONTENDERS:-$all_contenders}; do
    case $c in
    quic) command -v gtlsserver >/dev/null && command -v gtlsclient >/dev/null &&
      command -v openssl >/dev/null && have+=" $c" || echo "QUIC (ngtcp2) not available: left out" ;;
    kcp | kcp1024) command -v kcptun-server >/dev/null && have+=" $c" || echo "KCP (kcptun) not available: left out" ;;
    udt) [[ -x "$tools/udt_copy" ]] && have+=" $c" || echo "UDT not available: left out" ;;
    *) have+=" $c" ;;
    esac
  done
  [[ -n "${BEFORE:-}" ]] && have+=" before"
  for c in "${cases[@]}"; do
    (OVX_CASE=$c OVX_HAVE=$have OVX_TOOLS=$tools netns_run_inside "$0" "$build/bin/ovxcat") ||
      echo "case $c failed"
  done
  exit 0
fi

# Inside the first namespace (PID 1): host A. Host B is a second network namespace kept by a
# bind mount in this private mount namespace (for "lo" both ends are here).
netns_guard
cat_bin="$1"
work="$OVX_NETNS_WORK"
mb=${MB:-20}
rounds=${ROUNDS:-3}
cap=${CAP:-40}
contenders=$OVX_HAVE
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

ip link set lo up
if [[ $OVX_CASE == lo ]]; then
  ip link set lo mtu 1500
  command -v ethtool >/dev/null && ethtool -K lo tso off gso off gro off >/dev/null 2>&1 || true
  inb() { "$@"; }
  inb_exec() { exec "$@"; }
  a_addr=127.0.0.1
  b_addr=127.0.0.1
else
  netns_make_peer "$work/host-b"
  inb() { nsenter --net="$work/host-b" "$@"; }
  # For servers started with ( inb_exec ... ) &: $! is then the server itself, whose CPU
  # time can be read.
  inb_exec() { exec nsenter --net="$work/host-b" "$@"; }
  inb ip link set lo up
  a_addr=10.231.0.1
  b_addr=10.231.0.2
  # The switches run as daemons (they end at the first end of their input otherwise); they
  # are in this PID namespace, so they end with it.
  vde_switch --daemon --tap tapa --sock "$work/swa" </dev/null >"$work/swa.log" 2>&1
  inb vde_switch --daemon --tap tapb --sock "$work/swb" </dev/null >"$work/swb.log" 2>&1
  for _ in $(seq 50); do
    [[ -S "$work/swa/ctl" && -S "$work/swb/ctl" ]] && ip link show tapa >/dev/null 2>&1 &&
      inb ip link show tapb >/dev/null 2>&1 && break
    sleep 0.1
  done
  ip addr add $a_addr/24 dev tapa
  ip link set tapa up
  inb ip addr add $b_addr/24 dev tapb
  inb ip link set tapb up
  if [[ $OVX_CASE == fair ]]; then
    rtt=50
    loss=0
    # 100 Mbit/s with a queue of one round trip's bytes.
    wire_args=(-b 12500000 -c 625000)
  else
    rtt=${OVX_CASE%/*}
    loss=${OVX_CASE#*/}
    wire_args=()
  fi
  sleep infinity | wirefilter -v "$work/swa:$work/swb" -d "$((rtt / 2))" -l "$loss" \
    "${wire_args[@]}" >"$work/wire.log" 2>&1 &
  pids+=($!)
  # B answers a connection to a closed port with a reset once frames cross the wire.
  up=no
  for _ in $(seq 100); do
    python3 -c '
import socket, sys
try: socket.create_connection((sys.argv[1], 9), timeout=1)
except ConnectionRefusedError: raise SystemExit(0)
except OSError: raise SystemExit(1)' "$b_addr" && up=yes && break
    sleep 0.1
  done
  [[ $up == yes ]] || { echo "the wire did not come up"; exit 1; }
fi

head -c $((mb * 1000000)) /dev/urandom >"$work/data.bin"
want_hash=$(sha256sum <"$work/data.bin" | cut -d' ' -f1)
intact() { [[ -f "$1" && $(sha256sum <"$1" | cut -d' ' -f1) == "$want_hash" ]]; }
now() { date +%s.%N; }

# CPU ticks (user + system) a running process has used.
ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
clk=$(getconf CLK_TCK)
# run_timed CMD...: runs CMD within the cap; sets ran_cpu to its (and its children's)
# user + system seconds. False when it failed or ran out of time.
run_timed() {
  local rc=0
  /usr/bin/time -f "%U %S" -o "$work/cpu" timeout "$cap" "$@" >"$work/run.log" 2>&1 || rc=$?
  ran_cpu=$(awk '{ print $1 + $2 }' "$work/cpu" 2>/dev/null || echo 0)
  return $rc
}

# A TCP sink on B: writes what it takes to OUT, says how many bytes, and logs its CPU time.
cat >"$work/tcp_sink.py" <<'PY'
import resource, socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((sys.argv[1], int(sys.argv[2]))); s.listen(1); print("ready", flush=True)
# Until the expected size: a tunnel may not pass a half-close.
c, _ = s.accept(); n = 0; want = int(sys.argv[4])
with open(sys.argv[3], "wb") as f:
    while n < want:
        b = c.recv(1 << 20)
        if not b: break
        f.write(b); n += len(b)
        if len(sys.argv) > 5: print("at", time.monotonic(), n, file=open(sys.argv[5], "a"))
c.sendall(str(n).encode()); c.close()
u = resource.getrusage(resource.RUSAGE_SELF)
print("cpu", u.ru_utime + u.ru_stime, flush=True)
PY
cat >"$work/tcp_send.py" <<'PY'
import socket, sys
data = open(sys.argv[1], "rb").read()
c = socket.socket()
if len(sys.argv) > 4: c.setsockopt(socket.IPPROTO_TCP, socket.TCP_CONGESTION, sys.argv[4].encode())
c.connect((sys.argv[2], int(sys.argv[3])))
c.sendall(data)
got = int(c.recv(64) or b"0")
raise SystemExit(0 if got == len(data) else 1)
PY
sink_cpu() {
  local v
  v=$(sed -n 's/^cpu //p' "$work/sink.log" 2>/dev/null)
  echo "${v:-0}"
}
tcp_sink() { # tcp_sink ADDR PORT OUT [PROGRESS-LOG]
  (inb_exec python3 "$work/tcp_sink.py" "$1" "$2" "$3" $((mb * 1000000)) ${4:+"$4"} \
    >"$work/sink.log" 2>&1) &
  sink=$!
  pids+=("$sink")
  for _ in $(seq 50); do grep -q ready "$work/sink.log" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
tcp_send() { python3 "$work/tcp_send.py" "$work/data.bin" "$@"; } # ADDR PORT [CONGESTION]

# Each transfer_X prints nothing and sets secs (empty when it failed) and cpu (both ends).
transfer_tcp() { # transfer_tcp CONGESTION
  rm -f "$work/got"
  tcp_sink "$b_addr" 32100 "$work/got" || return 1
  local t0 t1
  t0=$(now)
  if run_timed python3 "$work/tcp_send.py" "$work/data.bin" "$b_addr" 32100 "$1"; then
    t1=$(now)
    wait "$sink" 2>/dev/null || true
    intact "$work/got" && secs=$(echo "$t1 - $t0" | bc)
  fi
  kill "$sink" 2>/dev/null || true
  cpu=$(echo "$ran_cpu + $(sink_cpu || echo 0)" | bc -l)
}

transfer_quic() {
  mkdir -p "$work/htdocs" "$work/dl"
  [[ -f "$work/htdocs/data.bin" ]] || ln "$work/data.bin" "$work/htdocs/data.bin"
  [[ -f "$work/key.pem" ]] || openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" \
    -out "$work/cert.pem" -days 1 -subj /CN=b >/dev/null 2>&1
  rm -f "$work/dl/data.bin"
  (inb_exec gtlsserver -q -d "$work/htdocs" "$b_addr" 34443 "$work/key.pem" "$work/cert.pem" \
    >"$work/quic.log" 2>&1) &
  local server=$! t0 t1 s0
  pids+=("$server")
  sleep 0.3
  s0=$(ticks_of "$server")
  t0=$(now)
  if run_timed gtlsclient -q --exit-on-all-streams-close --download="$work/dl" "$b_addr" 34443 \
    "https://$b_addr:34443/data.bin"; then
    t1=$(now)
    intact "$work/dl/data.bin" && secs=$(echo "$t1 - $t0" | bc)
  fi
  cpu=$(echo "$ran_cpu + ($(ticks_of "$server") - $s0) / $clk" | bc -l)
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}

transfer_kcp() { # transfer_kcp [WINDOW]
  local wnd=() t0 t1 server client
  [[ -n "${1:-}" ]] && wnd=(--sndwnd "$1" --rcvwnd "$1")
  rm -f "$work/got"
  tcp_sink 127.0.0.1 32200 "$work/got" || return 1
  (inb_exec kcptun-server -t 127.0.0.1:32200 -l "$b_addr:32300" --crypt none --nocomp --quiet \
    "${wnd[@]}" >"$work/kcps.log" 2>&1) &
  server=$!
  (exec kcptun-client -r "$b_addr:32300" -l 127.0.0.1:32400 --crypt none --nocomp --quiet \
    --conn 1 "${wnd[@]}" >"$work/kcpc.log" 2>&1) &
  client=$!
  pids+=("$server" "$client")
  sleep 0.5
  local k0=$(($(ticks_of "$server") + $(ticks_of "$client")))
  t0=$(now)
  if run_timed python3 "$work/tcp_send.py" "$work/data.bin" 127.0.0.1 32400; then
    t1=$(now)
    wait "$sink" 2>/dev/null || true
    intact "$work/got" && secs=$(echo "$t1 - $t0" | bc)
  fi
  cpu=$(echo "$ran_cpu + $(sink_cpu || echo 0) + ($(ticks_of "$server") + $(ticks_of "$client") - $k0) / $clk" | bc -l)
  kill "$sink" "$server" "$client" 2>/dev/null || true
  wait "$server" "$client" 2>/dev/null || true
}

transfer_udt() {
  local t0 t1 server
  rm -f "$work/got"
  inb /usr/bin/time -f "cpu %U %S" -o "$work/udt.cpu" "$OVX_TOOLS/udt_copy" recv 34000 "$work/got" \
    >"$work/udt.log" 2>&1 &
  server=$!
  pids+=("$server")
  for _ in $(seq 50); do grep -q ready "$work/udt.log" 2>/dev/null && break; sleep 0.1; done
  t0=$(now)
  if run_timed "$OVX_TOOLS/udt_copy" send "$b_addr" 34000 "$work/data.bin"; then
    t1=$(now)
    wait "$server" 2>/dev/null || true
    intact "$work/got" && secs=$(echo "$t1 - $t0" | bc)
  fi
  kill "$server" 2>/dev/null || true
  cpu=$(echo "$ran_cpu + $(awk '/^cpu/ { print $2 + $3 }' "$work/udt.cpu" 2>/dev/null || echo 0)" | bc -l)
}

(inb_exec "$cat_bin" listen --port 31000 --bind "$b_addr" --out "$work/out" --json \
  >"$work/listen.log") &
listener=$!
pids+=("$listener")
for _ in $(seq 50); do grep -q listening "$work/listen.log" 2>/dev/null && break; sleep 0.1; done
# Data packages reaching the listener, to count the copies it already had (every package
# arrives at least once, so what arrives beyond the package count is needless).
packages=$(((mb * 1000000 + 934) / 935))
if command -v nft >/dev/null && inb nft add table inet ovxcount 2>/dev/null; then
  inb nft add chain inet ovxcount input '{ type filter hook input priority 0; policy accept; }'
  inb nft add rule inet ovxcount input udp dport 31000 meta length gt 200 counter
fi
data_arrived() {
  inb nft list chain inet ovxcount input 2>/dev/null | sed -n 's/.*counter packets \([0-9]*\).*/\1/p'
}
task=0
transfer_ovxcat() { # transfer_ovxcat BINARY TIMING
  task=$((task + 1))
  local t0 t1 r0 a0
  r0=$(ticks_of "$listener")
  a0=$(data_arrived)
  t0=$(now)
  if run_timed "$1" send --to "$b_addr:31000" --bind "$a_addr" --file "$work/data.bin" \
    --task-id "$task" --json --timing "$2"; then
    t1=$(now)
    for _ in $(seq 50); do grep -q "\"guid\":$task," "$work/listen.log" && break; sleep 0.1; done
    intact "$work/out/task-$task.bin" && secs=$(echo "$t1 - $t0" | bc)
  fi
  cpu=$(echo "$ran_cpu + ($(ticks_of "$listener") - $r0) / $clk" | bc -l)
  resent=$(json_field resent "$(tail -n 1 "$work/run.log")")
  local a1
  a1=$(data_arrived)
  [[ -n "$a0" && -n "$a1" ]] && resent="${resent:-?}/$((a1 - a0 - packages))"
  rm -f "$work/out/task-$task.bin"
}

run_one() { # run_one CONTENDER: sets secs, cpu and resent
  secs="" cpu=0 resent="-"
  case $1 in
  cubic | bbr) transfer_tcp "$1" ;;
  quic) transfer_quic ;;
  kcp) transfer_kcp ;;
  kcp1024) transfer_kcp 1024 ;;
  udt) transfer_udt ;;
  fixed | round-trip) transfer_ovxcat "$cat_bin" "$1" ;;
  before) transfer_ovxcat "$BEFORE" round-trip ;;
  esac
  return 0
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

if [[ $OVX_CASE == fair ]]; then
  # Each flow's share while both run. Beside TCP: the bytes each moved until the first ended
  # (the sink logs its progress). Two ovxcat: the first to end moved MB in t, its share is
  # MB / t over the link's rate for ovxcat's datagrams (935 bytes of 1010 on the wire).
  echo "fair: 100 Mbit/s, 50 ms; $mb MB per flow; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-6s %-22s %9s %9s %9s\n' round pair "1st-s" share-ovx share-other
  link=$(echo "scale=4; 12.5 * 935 / 1010" | bc)
  for round in $(seq "$rounds"); do
    for pair in "round-trip+cubic" "round-trip+round-trip"; do
      rm -f "$work/got" "$work/progress"
      tcp_sink "$b_addr" 32100 "$work/got" "$work/progress"
      t0=$(now)
      task=$((task + 1))
      ( "$cat_bin" send --to "$b_addr:31000" --bind "$a_addr" --file "$work/data.bin" --task-id "$task" \
        --json >/dev/null 2>&1; echo "ovxcat $(now) $(python3 -c 'import time; print(time.monotonic())')" >>"$work/ends" ) &
      a=$!
      if [[ $pair == *cubic ]]; then
        ( tcp_send "$b_addr" 32100 cubic; echo "cubic $(now) $(python3 -c 'import time; print(time.monotonic())')" >>"$work/ends" ) &
      else
        task=$((task + 1))
        ( "$cat_bin" send --to "$b_addr:31000" --bind "$a_addr" --file "$work/data.bin" --task-id "$task" \
          --json >/dev/null 2>&1; echo "ovxcat2 $(now) 0" >>"$work/ends" ) &
      fi
      b=$!
      wait "$a" "$b" || true
      kill "$sink" 2>/dev/null || true
      read -r who t1 mono1 < <(sort -k2 -g "$work/ends" | head -n 1)
      fs=$(echo "$t1 - $t0" | bc)
      if [[ $pair == *cubic && $who == ovxcat ]]; then
        # TCP's bytes by the time ovxcat ended.
        tcp_bytes=$(awk -v t="$mono1" '$2 <= t { n = $3 } END { print n + 0 }' "$work/progress")
        share=$(echo "scale=3; $mb * 1000000 / ($mb * 1000000 + $tcp_bytes)" | bc)
      elif [[ $pair == *cubic ]]; then
        # TCP ended first; ovxcat had what TCP left of the link (TCP: 1448 of 1514 bytes).
        share=$(echo "scale=3; 1 - ($mb / $fs) / (12.5 * 1448 / 1514)" | bc)
      else
        share=$(echo "scale=3; ($mb / $fs) / $link" | bc)
      fi
      printf '%-6s %-22s %9.2f %9s %9s   (first: %s)\n' "$round" "$pair" "$fs" "$share" \
        "$(echo "scale=3; 1 - ($share)" | bc)" "$who"
      rm -f "$work/ends" "$work"/out/task-*.bin
    done
  done
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi

echo "case $OVX_CASE; $mb MB per transfer, $rounds rounds; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "resent: data packages the sender sent again / copies the receiver already had"
printf '%-6s %-11s %8s %8s %9s %7s %11s\n' round contender seconds MB/s "cpu-s/GB" intact resent
read -r -a order <<<"$contenders"
declare -A rates cpus medians
for round in $(seq "$rounds"); do
  # Alternate: each round starts one further along the list.
  n=${#order[@]}
  for ((i = 0; i < n; i++)); do
    c=${order[$(((i + round - 1) % n))]}
    run_one "$c"
    if [[ -n "$secs" ]]; then
      rate=$(echo "scale=3; $mb / $secs" | bc)
      per_gb=$(echo "scale=2; $cpu * 1000 / $mb" | bc)
      rates[$c]+="$rate "
      cpus[$c]+="$per_gb "
      printf '%-6s %-11s %8.2f %8s %9s %7s %11s\n' "$round" "$c" "$secs" "$rate" "$per_gb" yes "${resent:-?}"
    else
      rates[$c]+="0 "
      printf '%-6s %-11s %8s %8s %9s %7s %11s\n' "$round" "$c" - 0 - "no/cap" "${resent:-?}"
    fi
  done
done
echo "medians, case $OVX_CASE (MB/s; cpu = user + system seconds of both ends per GB):"
best=0
for c in "${order[@]}"; do
  m=$(tr ' ' '\n' <<<"${rates[$c]}" | grep . | median)
  medians[$c]=$m
  [[ $c == fixed || $c == round-trip || $c == before ]] && continue
  (($(echo "$m > $best" | bc))) && best=$m
done
for c in "${order[@]}"; do
  printf '  %-11s %8s MB/s  cpu %s s/GB\n' "$c" "${medians[$c]}" \
    "$(tr ' ' '\n' <<<"${cpus[$c]:-}" | grep . | median)"
done
rt=${medians[round-trip]:-0}
[[ -n "${medians[bbr]:-}" && ${medians[bbr]} != 0 ]] &&
  echo "  round-trip / TCP BBR: $(echo "scale=2; $rt / ${medians[bbr]}" | bc)"
[[ -n "${medians[cubic]:-}" && ${medians[cubic]} != 0 ]] &&
  echo "  round-trip / TCP cubic: $(echo "scale=2; $rt / ${medians[cubic]}" | bc)"
(($(echo "$best > 0" | bc))) && echo "  round-trip / best contender: $(echo "scale=2; $rt / $best" | bc)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
