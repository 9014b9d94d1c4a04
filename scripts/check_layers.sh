#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a folder above its own in the layer order
# platform → config / look → transport → filetransfer → containers / account / updater →
# pageengine → science / winintegration → shell → apps. Folders on one level may not include
# each other either: they are meant to be independent.
set -euo pipefail
cd "$(dirname "$0")/../src"

grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' --include='*.h' --include='*.cpp' -- * |
  awk '
    BEGIN {
      split("platform:0 config:1 look:1 transport:2 filetransfer:3 containers:4 account:4 " \
            "updater:4 pageengine:5 science:6 winintegration:6 shell:7 apps:8", pairs, " ")
      for (i in pairs) { split(pairs[i], kv, ":"); level[kv[1]] = kv[2] }
      status = 0
    }
    {
      split($0, parts, ":")
      file = parts[1]; line = parts[2]
      from = file; sub(/\/.*/, "", from)
      to = $0; sub(/^[^"]*"/, "", to); sub(/\/.*/, "", to)
      if (from == to) next
      if (!(from in level)) {
        print "check_layers: " file " is in a folder with no layer: add it to scripts/check_layers.sh"
        status = 1; next
      }
      if (!(to in level)) next  # not one of ours
      if (level[to] >= level[from]) {
        print "check_layers: " file ":" line " includes " to " (level " level[to] ") from " from " (level " level[from] ")"
        status = 1
      }
    }
    END {
      if (status == 0) print "check_layers: every include runs down the layers"
      exit status
    }'
