#!/usr/bin/env bash
# Conversions at once in one process, built with ThreadSanitizer: two of
# them in the unit tests, replacements made and moved by several threads,
# and the target-folder form of the real program. A
# data race between conversions, or in the platform they share, fails the
# step. (Every unit test passes under it too, in a minute more than CI's
# time allows.)
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DGLEANTXT_TSAN=ON -DGLEANTXT_WERROR=ON >/dev/null
cmake --build build-tsan --target unit_tests gleantxt e2e_tests -j"$(nproc)"

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
build-tsan/tests/unit_tests --gtest_brief=1 --gtest_filter='ParallelConversion*:PosixReplacementTest.Threads*'

# The target-folder form, many conversions at once in the real program.
GLEANTXT_BINARY="$PWD/build-tsan/gleantxt" build-tsan/tests/e2e_tests --gtest_brief=1 --gtest_filter='*Backup*'
