#!/usr/bin/env bash
# Builds the plain (no Qt) libraries, tools and their test binaries with a sanitizer and runs
# the tests. Tests that start the Qt programs are left to the normal build.
#   scripts/sanitize.sh          AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#   scripts/sanitize.sh thread   ThreadSanitizer, in build-tsan/
# SANITIZE_BUILD_DIR overrides the folder; SANITIZE_TESTS="a b" runs only those test targets
# (and the ovxcat scripts).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-address}
tests=(ovx_platform_tests ovx_transport_tests ovx_filetransfer_tests ovx_containers_tests
       ovx_updater_tests ovx_account_tests ovx_config_tests ovx_shell_core_tests ovx_look_tests
       ovx_winintegration_tests)
[[ -n "${SANITIZE_TESTS:-}" ]] && read -r -a tests <<<"$SANITIZE_TESTS"
# Upkeeper is a Qt program and is not built here.
export GTEST_FILTER=${GTEST_FILTER:--UpkeeperTest.*}
jobs=$(nproc)

case "$mode" in
address)
  build=${SANITIZE_BUILD_DIR:-build-asan}
  [ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DOVX_SANITIZE=ON -DOVX_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$jobs" --target "${tests[@]}" ovxcat
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  regex=$(IFS='|'; echo "^(${tests[*]}|ovxcat_offer)\$")
  cd "$build"
  exec ctest --output-on-failure -j"$jobs" -R "$regex"
  ;;
thread)
  build=${SANITIZE_BUILD_DIR:-build-tsan}
  flags="-fsanitize=thread -fno-omit-frame-pointer"
  [ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
    -DOVX_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$jobs" --target "${tests[@]}" ovxcat
  # Every process writes its reports to a file of its own: the ovxcat processes the scripts
  # start (and may kill) report as well as the test binaries, and all of them count.
  logs=$(realpath "$build")/tsan-reports
  rm -rf "$logs"
  mkdir -p "$logs"
  export TSAN_OPTIONS="${TSAN_OPTIONS:-second_deadlock_stack=1:history_size=4} log_path=$logs/report suppressions=$PWD/scripts/tsan.supp"
  # Run directly rather than through ctest: ThreadSanitizer slows them several times over,
  # past the time limits ctest sets for the plain build. The tests find the program folder,
  # the tools and the shipped data as ctest would tell them.
  root=$(realpath "$build")
  export OVX_BUILD_DIR=$root OVX_PROGRAM_DIR=$root/Orbivex OVX_TOOLS_DIR=$root/bin \
    OVX_SOURCE_DIR=$PWD QT_QPA_PLATFORM=offscreen
  # A memory bound of the packer is left to the plain and address builds: ThreadSanitizer's
  # shadow memory multiplies the resident size it measures (502 MiB against 136 allowed).
  bound=OvxpackHostileInput.ALargeEntryIsHeldOnceWhileItIsPackedExtractedOrKept
  if [[ "$GTEST_FILTER" == *-* ]]; then
    export GTEST_FILTER="$GTEST_FILTER:$bound"
  else
    export GTEST_FILTER="$GTEST_FILTER-$bound"
  fi
  rc=0
  for t in "${tests[@]}"; do
    echo "== $t"
    "$build/tests/$t" --gtest_brief=1 || rc=1
  done
  for s in tests/filetransfer/ovxcat_offer.sh tests/transport/ovxcat_100mb.sh \
           tests/transport/ovxcat_guard.sh; do
    echo "== $s"
    "$s" "$build/bin/ovxcat" || rc=1
  done
  if compgen -G "$logs/report*" >/dev/null; then
    echo "ThreadSanitizer reports:"
    for f in "$logs"/report*; do
      echo "== $f"
      cat "$f"
    done
    rc=1
  fi
  exit "$rc"
  ;;
*)
  echo "usage: $0 [address|thread]" >&2
  exit 2
  ;;
esac
