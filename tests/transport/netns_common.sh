# Shared by the real-loss test and the namespace benchmarks (sourced, not run).

# netns_run_inside SCRIPT ARGS...: runs SCRIPT again as PID 1 of fresh network, PID and mount
# namespaces (a user namespace too when not root) with a /proc of its own, so a pid read there
# names a process of that namespace and never one of the host's. OVX_NETNS_WORK names a
# temporary folder and OVX_HOST_NETNS the host's network namespace, for netns_guard. Killing
# unshare takes the whole namespace down; the folder goes too.
netns_args=(--net --pid --fork --kill-child --mount-proc)
[[ $(id -u) -eq 0 ]] || netns_args=(--map-root-user "${netns_args[@]}")
netns_run_inside() {
  local work child rc=0
  work=$(mktemp -d)
  OVX_NETNS_WORK="$work" OVX_HOST_NETNS="$(readlink /proc/self/ns/net)" \
    unshare "${netns_args[@]}" "$@" &
  child=$!
  # unshare ignores TERM while it waits: it is killed outright.
  trap "kill -KILL $child 2>/dev/null || true; rm -rf '$work'" EXIT
  trap 'exit 143' TERM INT
  wait "$child" || rc=$?
  exit "$rc"
}

# netns_guard: inside netns_run_inside, stops the script unless this shell's network namespace
# is a new one, not the host's it was started from.
netns_guard() {
  local here
  here=$(readlink /proc/self/ns/net)
  if [[ -z "${OVX_HOST_NETNS:-}" || -z "$here" || "$here" == "$OVX_HOST_NETNS" ]]; then
    echo "refusing to run: network namespace '$here' is the host's ('${OVX_HOST_NETNS:-unknown}')"
    exit 1
  fi
}

# netns_make_peer FILE: a second network namespace, kept alive by a bind mount on FILE (in this
# private mount namespace), so it is entered by a path and not by a pid that could be misread.
# Stops the script unless it is distinct from both this namespace and the host's.
netns_make_peer() {
  netns_guard
  : >"$1"
  unshare --net="$1" true || { echo "could not make a second network namespace"; exit 1; }
  local peer
  peer=$(nsenter --net="$1" readlink /proc/self/ns/net)
  if [[ -z "$peer" || "$peer" == "$OVX_HOST_NETNS" || "$peer" == "$(readlink /proc/self/ns/net)" ]]; then
    echo "refusing to run: the second end '$peer' is not a namespace of its own"
    exit 1
  fi
}

# json_field NAME LINE: a number from a JSON line.
json_field() { sed -n "s/.*\"$1\":\([0-9]*\).*/\1/p" <<<"$2"; }

# start_listener CAT PORT WORK: ovxcat listening on 127.0.0.1:PORT, files to WORK/out, its
# JSON lines in WORK/listen.log; its pid is added to the caller's pids array. False when it
# did not come up within 5 s.
start_listener() {
  "$1" listen --port "$2" --bind 127.0.0.1 --out "$3/out" --json >"$3/listen.log" &
  pids+=($!)
  for _ in $(seq 50); do grep -q listening "$3/listen.log" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
