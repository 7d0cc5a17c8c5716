#!/usr/bin/env bash
# A real non-x86 build: the program and its tests cross-built for 64-bit
# ARM and run under qemu-aarch64, the unit tests and the end-to-end tests of
# the real program. No vector step is built for ARM, so every conversion
# there runs the portable steps.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64 >/dev/null || need+=(qemu-user)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

# Debug: GCC 12's -O2 takes std::string's inlined copies on ARM for
# overlapping ones (-Wrestrict), a false warning that -Werror would stop on.
cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Debug \
  -DGLEANTXT_WERROR=ON >/dev/null
cmake --build build-aarch64 -j"$(nproc)"

# The end-to-end tests start the program itself: without a binfmt handler
# the host cannot, so they start it through a script that hands it to the
# emulator. The host stays POSIX, so no test takes it for Wine.
# The script's folder is one that the tests' other user can enter too.
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\nexec qemu-aarch64 "%s" "$@"\n' "$PWD/build-aarch64/gleantxt" >"$work/gleantxt"
chmod 755 "$work/gleantxt"
aarch64-linux-gnu-readelf -h build-aarch64/gleantxt | grep -q AArch64

# Each test binary runs once per shard, the shards side by side: under the
# emulator a binary's start costs seconds, which a run of ctest would pay
# for every test.
shards=$(nproc)
run_sharded() {
  local binary=$1 filter=$2 pids=() status=0
  for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i qemu-aarch64 "$binary" --gtest_brief=1 --gtest_filter="$filter" \
      >"$work/shard-$i.log" 2>&1 &
    pids+=($!)
  done
  for ((i = 0; i < shards; i++)); do
    if ! wait "${pids[$i]}"; then
      status=1
      cat "$work/shard-$i.log"
    fi
  done
  return $status
}

# The tests that signal a child of theirs each run alone, in a process of
# their own, as ctest runs them: a child forked from a test binary that has
# run hundreds of tests before waits for ever under the emulator.
run_sharded build-aarch64/tests/unit_tests '-*Signal*'
# What qemu-user cannot give a program is left out, each for its reason:
# the program with a disk that is always full, which the pause tests run on
# a terminal, is a second ARM executable that no script hands to the
# emulator; and the limits of open files and threads that the resource tests
# set are the emulator's as well, which needs more of both than the program.
# GLEANTXT_EMULATED: the tests give the runs more time, and measure no peak
# memory, which would be the emulator's.
export GLEANTXT_BINARY="$work/gleantxt" GLEANTXT_EMULATED=qemu-aarch64
run_sharded build-aarch64/tests/e2e_tests \
  '-*Signal*:PauseTest.*:TerminalPauseTest.*:Handles/RedirectedPauseTest.*:ResourceEndToEnd.*'
# And the fuzzers' seed corpora, as every build runs them (the cross build
# finds no libarchive for ARM, so it has no archives' corpus).
ctest --test-dir build-aarch64 --output-on-failure -j"$(nproc)" -R 'Signal|^FuzzCorpus[.]'
echo "aarch64: the unit and end-to-end tests passed under qemu-aarch64"
