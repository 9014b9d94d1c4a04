#!/usr/bin/env bash
# Configures a scratch folder with CMake's default generator (Unix Makefiles, as packagers and
# IDEs use it) and builds the program folder's data targets there: their custom commands must
# not depend on Ninja's habit of creating output folders first.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
env -u CMAKE_GENERATOR cmake -S "$src" -B "$scratch" -DCMAKE_BUILD_TYPE=Release >"$scratch.log" 2>&1 ||
  { cat "$scratch.log"; rm -f "$scratch.log"; exit 1; }
rm -f "$scratch.log"
grep -q '^CMAKE_GENERATOR:INTERNAL=Unix Makefiles$' "$scratch/CMakeCache.txt" ||
  { echo "check_makefile_build: the scratch folder was not configured for Unix Makefiles"; exit 1; }
cmake --build "$scratch" -j"$(nproc)" --target ovx_program_folder ovx_purify ovx_tessary ovx_glyphon
program="$scratch/Orbivex"
for f in Config.ini Template/purify.min.js Tessary.dat Glyphon.dll; do
  [ -s "$program/$f" ] || { echo "check_makefile_build: $f is missing from $program"; exit 1; }
done
echo "check_makefile_build: the data targets build with Unix Makefiles"
