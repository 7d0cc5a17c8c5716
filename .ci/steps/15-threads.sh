#!/usr/bin/env bash
# Conversions at once in one process, built with ThreadSanitizer: a data
# race between them, or in the platform they share, fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DGLEANTXT_TSAN=ON -DGLEANTXT_WERROR=ON >/dev/null
cmake --build build-tsan --target unit_tests -j"$(nproc)"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  build-tsan/tests/unit_tests --gtest_brief=1 --gtest_filter='ParallelConversion*'

# The target-folder form, many conversions at once in the real program.
cmake --build build-tsan --target gleantxt e2e_tests -j"$(nproc)"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 GLEANTXT_BINARY="$PWD/build-tsan/gleantxt" \
  build-tsan/tests/e2e_tests --gtest_brief=1 --gtest_filter='*Backup*'
