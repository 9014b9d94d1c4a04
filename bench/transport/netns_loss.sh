#!/usr/bin/env bash
# Transport under real random loss: moves a file (100 MB by default) from `ovxcat send` to
# `ovxcat listen` inside a private network namespace whose nftables input hook drops UDP at
# random, at 0 %, 1 %, 5 % and 10 % each way (data packages and acknowledgements both cross loopback's
# input). Per run it prints the elapsed time and its ratio to the loss-free run of the same
# invocation, whether the copy is intact, the extra datagrams (data packages resent / first
# transmissions, from the sender's counters) and their ratio to the loss rate, the datagrams
# dropped in each direction, and the longest stretch in which no data package reached the
# receiver (sampled every 50 ms, so stalls shorter than that read as 0).
# Usage: bench/transport/netns_loss.sh [build-dir] [megabytes]   (RUNS=n repeats each case;
#        LOSSES="0 10 50 100" sets the cases in per mille; TIMINGS="fixed round-trip" runs each
#        case with the sender on each timing in turn, each ratio against the loss-free run of
#        its own timing; KEEP_SAMPLES=/path/prefix keeps each
#        run's "ms-clock data-packages-arrived" samples). Needs root or user namespaces, and nft.
# Not run by ctest. The host's network and nftables are never touched.
set -euo pipefail
source "$(dirname "$0")/../../tests/transport/netns_common.sh"

if [[ -z "${OVX_NETNS_WORK:-}" ]]; then
  build=$(realpath "${1:-build}")
  [[ -x "$build/bin/ovxcat" ]] || { echo "no $build/bin/ovxcat (build the ovxcat target)"; exit 1; }
  for tool in unshare ip nft bc; do
    command -v "$tool" >/dev/null || { echo "'$tool' is not installed"; exit 1; }
  done
  netns_run_inside "$0" "$build/bin/ovxcat" "${2:-100}"
fi

# Inside the namespaces (PID 1).
netns_guard
cat_bin="$1"
mb="$2"
work="$OVX_NETNS_WORK"
runs=${RUNS:-1}
# Without TIMINGS no --timing is passed, so an ovxcat that predates it can be measured too.
timings=${TIMINGS:-default}
losses=${LOSSES:-0 10 50 100}
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

port=31000
ip link set lo up
nft add table inet lossy
nft add chain inet lossy input '{ type filter hook input priority 0; policy accept; }'
nft add chain inet lossy drops
set_loss() { # per mille; fresh counters: data toward the receiver, acks back, and their drops
  nft flush chain inet lossy input
  nft flush chain inet lossy drops
  nft add rule inet lossy input udp dport $port counter comment '"data in"'
  nft add rule inet lossy input udp sport $port counter comment '"acks in"'
  nft add rule inet lossy input meta l4proto udp numgen random mod 1000 '<' "$1" jump drops
  nft add rule inet lossy drops udp dport $port counter drop comment '"data dropped"'
  nft add rule inet lossy drops udp sport $port counter drop comment '"acks dropped"'
  nft add rule inet lossy drops drop
}
counter() { # counter COMMENT: packets counted by that rule
  nft list table inet lossy | sed -n "s/.*counter packets \([0-9]*\) .*comment \"$1\".*/\1/p"
}

start_listener "$cat_bin" "$port" "$work" || { echo "listener did not start"; exit 1; }

echo "ovxcat $mb MB, $runs run(s) per case; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "targets: 1 % loss <= 1.5 x the loss-free time (at most 2 x); 5 % loss <= 2 x (at most 4 x);"
echo "         extra datagrams <= 1.5 x the loss rate; longest stall under 200 ms"
head -c $((mb * 1000000)) /dev/urandom >"$work/data.bin"
printf '%-7s %-4s %-10s %9s %7s %-6s %7s %7s %7s %7s %9s %9s %8s\n' loss run timing seconds ratio \
  intact sent resent extra% x-loss data-drop ack-drop stall-ms
declare -A base
task=0
for loss in $losses; do
  for run in $(seq "$runs"); do
  for timing in $timings; do
    task=$((task + 1))
    set_loss "$loss"
    # Sample data packages arriving at the receiver to find stalls.
    (while :; do echo "$(date +%s%3N) $(counter 'data in')"; sleep 0.05; done) >"$work/samples" &
    sampler=$!
    pids+=("$sampler")
    start=$(date +%s.%N)
    rc=0
    "$cat_bin" send --to 127.0.0.1:"$port" --file "$work/data.bin" --task-id "$task" --json \
      ${TIMINGS:+--timing "$timing"} >"$work/send.log" || rc=$?
    end=$(date +%s.%N)
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    for _ in $(seq 50); do
      grep -q "\"guid\":$task," "$work/listen.log" && break
      sleep 0.1
    done
    intact=no
    [[ $rc -eq 0 ]] && cmp -s "$work/data.bin" "$work/out/task-$task.bin" && intact=yes
    last=$(tail -n 1 "$work/send.log")
    sent=$(json_field sent "$last")
    resent=$(json_field resent "$last")
    secs=$(echo "$end - $start" | bc)
    [[ -z "${base[$timing]:-}" ]] && base[$timing]=$secs
    stall=$(awk 'NR > 1 && $2 == prev { if (!s) s = pt } $2 != prev { if (s && pt - s > m) m = pt - s; s = 0 }
                 { pt = $1; prev = $2 } END { if (s && pt - s > m) m = pt - s; print m + 0 }' \
      "$work/samples")
    extra=$(echo "scale=4; ${resent:-0} * 100 / ${sent:-1}" | bc)
    printf '%-7s %-4s %-10s %9.2f %7.2f %-6s %7s %7s %7.2f %7s %9s %9s %8s\n' \
      "$(awk -v l="$loss" 'BEGIN { printf "%.1f %%", l / 10 }')" "$run" "$timing" "$secs" \
      "$(echo "scale=4; $secs / ${base[$timing]}" | bc)" \
      "$intact" "${sent:-?}" "${resent:-?}" "$extra" \
      "$(awk -v e="$extra" -v l="$loss" 'BEGIN { if (l > 0) printf "%.2f", e * 10 / l; else print "-" }')" \
      "$(counter 'data dropped')" "$(counter 'acks dropped')" "$stall"
    [[ $rc -eq 0 ]] || echo "  sender exited $rc: $last"
    [[ -n "${KEEP_SAMPLES:-}" ]] && cp "$work/samples" "$KEEP_SAMPLES-$loss-$run.txt"
    rm -f "$work/out/task-$task.bin"
  done
  done
done
grep -E '"event":"(recv_timeout|recv_break)"' "$work/listen.log" || true
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
