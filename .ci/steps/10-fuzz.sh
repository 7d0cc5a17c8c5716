#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# starting from its seed corpus in fuzz/corpus/. Any crash, sanitizer report,
# model mismatch or hang fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${GLEANTXT_FUZZ_SECONDS:-20}

need=()
command -v clang++ >/dev/null || need+=(clang)
if command -v clang++ >/dev/null; then
  runtime=$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-x86_64.a
  [ -f "$runtime" ] || need+=("libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev")
fi
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
  if ! command -v clang++ >/dev/null || [ ! -f "$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-x86_64.a" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libclang-rt-dev
  fi
fi

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGLEANTXT_FUZZ=ON -DGLEANTXT_TESTS=OFF -DGLEANTXT_WERROR=ON >/dev/null
cmake --build build-fuzz --target fuzz_targets -j"$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
# The targets the build made: the top CMakeLists.txt's one list of them.
for binary in build-fuzz/fuzz/*_fuzz; do
  target=$(basename "$binary")
  max_len=4096
  [ "$target" = convert_fuzz ] && max_len=20000
  mkdir -p "$work/$target"
  echo "+ $target for ${seconds}s"
  # New inputs go to the scratch directory; the seed corpus is only read.
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$work/$target-" \
      "$work/$target" "fuzz/corpus/$target" >"$work/$target.log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units)' "$work/$target.log" || true
  else
    status=1
    echo "$target FAILED:" >&2
    grep -v -E '^#[0-9]+ +(NEW|REDUCE|pulse)' "$work/$target.log" | tail -60 >&2
    for artifact in "$work/$target"-*; do
      [ -e "$artifact" ] || continue
      echo "input $(basename "$artifact"):" >&2
      od -A d -t x1 "$artifact" | head -40 >&2
    done
  fi
done
exit "$status"
