#!/usr/bin/env bash
# The benchmark's floors, the plain programs gleantxt is measured against,
# built and checked against gleantxt byte for byte on small data (a few
# seconds); the benchmark itself is a measurement and is not run here.
set -euo pipefail
cd "$(dirname "$0")/../.."

GLEANTXT_BENCH_CHECK=1 GLEANTXT_BENCH_BUILD="$PWD/build-bench" bench/run.sh
