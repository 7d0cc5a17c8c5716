#!/usr/bin/env bash
# The text format's portable steps, which a processor without vector
# instructions runs: a build with the vector steps compiled out, and the
# unit tests on it (the tables of each step, the stream and the gathering
# against the DOS form and their models, the destination's write-outs among
# them) with the fuzzers' seed corpora. A fault in a
# portable step fails here though every x86 machine picks the vector one.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=Debug -DGLEANTXT_SIMD=OFF -DGLEANTXT_WERROR=ON >/dev/null
cmake --build build-portable -j"$(nproc)" --target unit_tests fuzz_corpora
# Every unit test, the conversion's tables and differentials among them, and
# LineStepsTest's check that the steps chosen are the portable ones.
build-portable/tests/unit_tests --gtest_brief=1
ctest --test-dir build-portable --output-on-failure -j"$(nproc)" -R '^FuzzCorpus[.]'
