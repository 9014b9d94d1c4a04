#!/usr/bin/env bash
# Moves files between two ovxcat processes under real packet loss: in a private network namespace
# an nftables rule on the input hook drops UDP datagrams at random (data packages and
# acknowledgements alike, as both cross loopback's input), 1 % with 20 MB, then 5 % with 5 MB.
# Each file must arrive intact, the sender must exit 0, and the loss must have cost resends.
# The namespace (with its own PID namespace) dies with the script, taking every process and
# rule with it; the host's network and nftables are never touched. Exits 77 (skipped) when no
# namespace with nftables can be made here.
set -euo pipefail
cat_bin="$1"
source "$(dirname "$0")/netns_common.sh"

if [[ -z "${OVX_NETNS_WORK:-}" ]]; then
  skip() {
    echo "SKIPPED: $*"
    exit 77
  }
  for tool in unshare ip nft; do
    command -v "$tool" >/dev/null || skip "'$tool' is not installed"
  done
  # Probe first: where no namespace with nftables can be made, the test is skipped.
  probe='ip link set lo up && nft add table inet probe'
  unshare "${netns_args[@]}" sh -c "$probe" >/dev/null 2>&1 ||
    skip "cannot make a network namespace with nftables (unshare ${netns_args[*]} failed; root needed?)"
  netns_run_inside "$0" "$@"
fi

# From here on: PID 1 of the private namespaces.
netns_guard
work="$OVX_NETNS_WORK"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  for f in "$work"/*.log; do
    echo "--- $f"
    cat "$f"
  done
  nft list ruleset
  exit 1
}

ip link set lo up
nft add table inet lossy
nft add chain inet lossy input '{ type filter hook input priority 0; policy accept; }'
set_loss() { # per mille of UDP datagrams dropped on input
  nft flush chain inet lossy input
  nft add rule inet lossy input meta l4proto udp numgen random mod 1000 '<' "$1" counter drop
}
dropped() {
  nft list chain inet lossy input | sed -n 's/.*counter packets \([0-9]*\).*/\1/p'
}

port=31000
start_listener "$cat_bin" "$port" "$work" || fail "listener did not start"

run_case() { # run_case TASK PER_MILLE MEGABYTES [TIMING]
  local task=$1 loss=$2 mb=$3 timing=${4:-round-trip}
  local data="$work/data-$task.bin" log="$work/send-$task.log"
  set_loss "$loss"
  head -c $((mb * 1000000)) /dev/urandom >"$data"
  local start end rc=0
  start=$(date +%s.%N)
  "$cat_bin" send --to 127.0.0.1:"$port" --file "$data" --task-id "$task" --timing "$timing" \
    --json >"$log" || rc=$?
  end=$(date +%s.%N)
  [[ $rc -eq 0 ]] || fail "sender exited $rc at $loss per mille"
  local last
  last=$(tail -n 1 "$log")
  grep -q '"event":"delivered"' <<<"$last" || fail "no delivered line at $loss per mille"
  for _ in $(seq 50); do
    grep -q "\"event\":\"file\".*\"guid\":$task,.*\"size\":$((mb * 1000000))" "$work/listen.log" &&
      break
    sleep 0.1
  done
  cmp "$data" "$work/out/task-$task.bin" || fail "file differs at $loss per mille"
  grep -q "\"event\":\"file\".*\"guid\":$task,.*\"size\":$((mb * 1000000))" "$work/listen.log" ||
    fail "listener did not report the file at $loss per mille"
  local sent resent drops
  sent=$(json_field sent "$last")
  resent=$(json_field resent "$last")
  drops=$(dropped)
  # The rule really dropped datagrams, and the sender really had to repeat data packages.
  [[ -n "$sent" && -n "$resent" ]] || fail "sent/resent missing from: $last"
  [[ $drops -gt 0 ]] || fail "the loss rule dropped nothing"
  [[ $resent -gt 0 && $sent -gt 0 ]] || fail "no resends despite $drops drops: $last"
  echo "$mb MB at $loss per mille, $timing timing: $(echo "$end - $start" | bc) s, $sent sent, $resent resent," \
    "$drops datagrams dropped"
  rm -f "$data" "$work/out/task-$task.bin"
}

run_case 1 10 20
run_case 2 50 5
# A sender on the classic timing, as peers without round-trip timing send.
run_case 3 50 5 fixed
