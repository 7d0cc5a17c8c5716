#!/usr/bin/env bash
# Conversions at once in one process, built with ThreadSanitizer: two of
# them in the unit tests, replacements made and moved by several threads,
# every other unit test beside them, the target-folder form of the real
# program, and its DOS form of a large source, whose second thread writes
# while the first converts, meeting a full disk. A data race between
# conversions, or in the platform they share, fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DGLEANTXT_TSAN=ON -DGLEANTXT_WERROR=ON >/dev/null
cmake --build build-tsan --target unit_tests gleantxt e2e_tests -j"$(nproc)"

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# The threaded tests first, so that a race among them is the first report
# read; then the rest, in one process (split into shards side by side, two
# of them waited for ever under the sanitizer's load).
threaded='ParallelConversion*:PosixReplacementTest.Threads*'
build-tsan/tests/unit_tests --gtest_brief=1 --gtest_filter="$threaded"
build-tsan/tests/unit_tests --gtest_brief=1 --gtest_filter="-$threaded"

# The target-folder form, many conversions at once in the real program,
# the entries of zipped backups among them, and fewer at once where the
# host has too few files or threads for them.
GLEANTXT_BINARY="$PWD/build-tsan/gleantxt" build-tsan/tests/e2e_tests --gtest_brief=1 \
  --gtest_filter='*Backup*:ToProgramTest.*:*Archive*:ResourceEndToEnd.*:FileAccessEndToEnd.ADiskFillingUp*:FileAccessEndToEnd.TheFileSizeLimit*'
