#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a folder above its own in the layer order
# platform → config / look → transport → filetransfer → containers / account / updater →
# pageengine → science / winintegration → shell → apps. Folders on one level may not include
# each other either: they are meant to be independent.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A level=(
  [platform]=0 [config]=1 [look]=1 [transport]=2 [filetransfer]=3
  [containers]=4 [account]=4 [updater]=4 [pageengine]=5
  [science]=6 [winintegration]=6 [shell]=7 [apps]=8
)

status=0
while IFS=: read -r file line text; do
  from=${file%%/*}
  to=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
  [ "$from" = "$to" ] && continue
  if [ -z "${level[$from]+x}" ]; then
    echo "check_layers: $file is in a folder with no layer: add it to scripts/check_layers.sh"
    status=1
    continue
  fi
  [ -z "${level[$to]+x}" ] && continue  # not one of ours (e.g. a Qt or system header)
  if (( level[$to] >= level[$from] )); then
    echo "check_layers: $file:$line includes $to (level ${level[$to]}) from $from (level ${level[$from]})"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' --include='*.h' --include="*.cpp" -- *)
[ $status -eq 0 ] && echo "check_layers: every include runs down the layers"
exit $status
