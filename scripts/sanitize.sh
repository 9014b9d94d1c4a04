#!/usr/bin/env bash
# Builds the plain (no Qt) libraries, tools and their test binaries with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ (SANITIZE_BUILD_DIR overrides) and runs the tests.
# Tests that start the Qt programs are left to the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SANITIZE_BUILD_DIR:-build-asan}
tests=(ovx_platform_tests ovx_transport_tests ovx_filetransfer_tests ovx_containers_tests
       ovx_updater_tests ovx_account_tests ovx_config_tests ovx_shell_core_tests ovx_look_tests
       ovx_winintegration_tests)
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DOVX_SANITIZE=ON -DOVX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${tests[@]}" ovxcat
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Upkeeper is a Qt program and is not built here.
export GTEST_FILTER=${GTEST_FILTER:--UpkeeperTest.*}
regex=$(IFS='|'; echo "^(${tests[*]}|ovxcat_offer)\$")
cd "$build"
exec ctest --output-on-failure -j"$(nproc)" -R "$regex"
