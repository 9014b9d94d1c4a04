#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) into
# build-fuzz/ (FUZZ_BUILD_DIR overrides) and runs each one for a short time over its seed
# corpus in fuzz/corpus/<target>/. New inputs go to a scratch folder, so the kept corpus only
# changes when fuzz/seeds/MakeSeeds.cpp is run again on purpose.
# Usage: scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=${FUZZ_BUILD_DIR:-build-fuzz}
targets=(fuzz_transport_datagram ovx_fuzz_offers ovx_fuzz_containers ovx_fuzz_update
         ovx_fuzz_profile)
[ -f "$build/build.ninja" ] || CXX=clang++ CC=clang cmake -S . -B "$build" -G Ninja \
  -DOVX_FUZZ=ON -DOVX_BUILD_BENCH=OFF -DOVX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  echo "== $target: $seconds s"
  "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$scratch/$target-" "$scratch/$target" "fuzz/corpus/$target" \
    >"$scratch/$target.log" 2>&1 || { status=1; tail -40 "$scratch/$target.log"; \
      cp "$scratch/$target"-* . 2>/dev/null || true; continue; }
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$scratch/$target.log" || true
done
exit $status
