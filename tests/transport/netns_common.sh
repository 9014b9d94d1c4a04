# Shared by the real-loss test and benchmark (sourced, not run).

# netns_run_inside SCRIPT ARGS...: runs SCRIPT again as PID 1 of fresh network and PID
# namespaces (a user namespace too when not root), with OVX_NETNS_WORK naming a temporary folder,
# and exits with its status. Killing unshare takes the whole namespace down; the folder goes too.
netns_args=(--net --pid --fork --kill-child)
[[ $(id -u) -eq 0 ]] || netns_args=(--map-root-user "${netns_args[@]}")
netns_run_inside() {
  local work child rc=0
  work=$(mktemp -d)
  OVX_NETNS_WORK="$work" unshare "${netns_args[@]}" "$@" &
  child=$!
  # unshare ignores TERM while it waits: it is killed outright.
  trap "kill -KILL $child 2>/dev/null || true; rm -rf '$work'" EXIT
  trap 'exit 143' TERM INT
  wait "$child" || rc=$?
  exit "$rc"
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
