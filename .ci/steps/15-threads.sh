#!/usr/bin/env bash
# The unit tests built with ThreadSanitizer, two conversions running at once
# in one process among them: a data race between conversions, or in the
# platform they share, fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DGLEANTXT_TSAN=ON -DGLEANTXT_WERROR=ON >/dev/null
cmake --build build-tsan --target unit_tests -j"$(nproc)"

# The parallel conversions first, so that a race between them is the first
# report read; then every unit test, in one process (split into shards run
# side by side, two of them waited for ever under the sanitizer's load).
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
build-tsan/tests/unit_tests --gtest_brief=1 --gtest_filter='ParallelConversion*'
build-tsan/tests/unit_tests --gtest_brief=1
