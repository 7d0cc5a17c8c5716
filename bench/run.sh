#!/usr/bin/env bash
# The benchmark, in one run: generated OPL sources of 1 MB, 32 MB and 256 MB
# converted with /B1024 and /B32767, side by side with `tr '\006' '\n'` on the
# same file and `dd bs=512` copying it, the peak memory of each conversion,
# and the per-file cost of converting 2,000 sources of 20 KB against `cp`.
# Everything it generates lives in one temporary directory, removed at the end.
#
#   bench/run.sh                 build (Release, in build-bench) and measure
#   GLEANTXT_BENCH_BUILD=dir     another build directory
#   GLEANTXT_BENCH_REPEATS=n     best of n runs (default 3)
#   GLEANTXT_BENCH_CMAKE_ARGS=…  further configure arguments, for example
#     -DCMAKE_EXE_LINKER_FLAGS=-static (split at blanks)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GLEANTXT_BENCH_BUILD:-$root/build-bench}
repeats=${GLEANTXT_BENCH_REPEATS:-3}

if [ ! -x /usr/bin/time ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time
fi

# shellcheck disable=SC2086 # the extra arguments are split on purpose
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLEANTXT_TESTS=OFF ${GLEANTXT_BENCH_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target gleantxt -j"$(nproc)" >/dev/null
program=$build/gleantxt

work=$(mktemp -d "${TMPDIR:-/tmp}/gtbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 "$root/bench/MakeSources.cpp" -o "$work/make_sources"
cd "$work"

now() { date +%s%N; }

# timed IN OUT COMMAND...: the best wall time of $repeats runs in seconds
# (into $seconds) and the peak resident memory of the last in KiB (into
# $peak). IN and OUT redirect standard input and output, "-" for none.
timed() {
  local in=$1 out=$2 best="" start elapsed
  shift 2
  for ((r = 0; r < repeats; r++)); do
    rm -f "$out" 2>/dev/null || true
    start=$(now)
    if [ "$in" = - ]; then
      /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
    else
      /usr/bin/time -f %M -o "$work/rss" "$@" <"$in" >"$out"
    fi
    elapsed=$(($(now) - start))
    if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  seconds=$(awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }')
  peak=$(tail -n 1 "$work/rss")
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "gleantxt benchmark: best of $repeats, $(nproc) cores, $(uname -sr)"
echo
printf '%-7s %-7s %10s %10s %10s %7s %7s %10s\n' size /B gleantxt tr 'dd bs=512' '÷tr' '÷dd' 'peak KiB'

declare -A peaks
declare -A ratios
for size in 1 32 256; do
  source=S${size}M.OPL
  ./make_sources "$source" $((size * 1048576))
  timed "$source" TR.OUT tr '\006' '\n'
  tr_seconds=$seconds
  rm -f TR.OUT
  timed - DD.OUT dd if="$source" of=DD.OUT bs=512 status=none
  dd_seconds=$seconds
  rm -f DD.OUT
  for block in 1024 32767; do
    timed - OUT.TXT "$program" "/B$block" "$source" OUT.TXT
    rm -f OUT.TXT
    peaks[$size.$block]=$peak
    ratios[$size.$block.tr]=$(ratio "$seconds" "$tr_seconds")
    ratios[$size.$block.dd]=$(ratio "$seconds" "$dd_seconds")
    printf '%-7s %-7s %9ss %9ss %9ss %7s %7s %10s\n' "${size} MB" "$block" "$seconds" "$tr_seconds" "$dd_seconds" \
      "${ratios[$size.$block.tr]}" "${ratios[$size.$block.dd]}" "$peak"
  done
  rm -f "$source"
done

echo
mkdir small
./make_sources small 2000 20480
cd small
files=(P*.OPL)
small_run() {  # small_run OUTPUT-EXTENSION COMMAND...: the command on each file
  local extension=$1
  shift
  for file in "${files[@]}"; do "$@" "$file" "${file%.OPL}.$extension"; done
}
small_timed() {
  local best="" start elapsed
  for ((r = 0; r < repeats; r++)); do
    rm -f ./*.TXT ./*.CPY
    start=$(now)
    small_run "$@"
    elapsed=$(($(now) - start))
    if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  per_file=$(awk -v ns="$best" -v n="${#files[@]}" 'BEGIN { printf "%.3f", ns / n / 1e6 }')
}
small_timed CPY cp
cp_ms=$per_file
printf '%-28s %9s ms per file\n' "cp, ${#files[@]} files of 20 KB" "$cp_ms"
for block in 1024 32767; do
  small_timed TXT "$program" "/B$block"
  ratios[small.$block]=$(ratio "$per_file" "$cp_ms")
  printf '%-28s %9s ms per file  %5s × cp\n' "gleantxt /B$block" "$per_file" "${ratios[small.$block]}"
done
echo "(a 20 KB source is shorter than a 32767-byte block, so /B32767 gives empty files)"

echo
flat=$(ratio "${peaks[256.32767]}" "${peaks[1.32767]}")
check() {  # check WHAT VALUE LIMIT
  local verdict=met
  awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }' || verdict=MISSED
  printf '%-52s %8s (target at most %s) %s\n' "$1" "$2" "$3" "$verdict"
}
echo "targets:"
check "256 MB at /B32767, time ÷ tr" "${ratios[256.32767.tr]}" 1.5
check "256 MB at /B32767, time ÷ dd bs=512" "${ratios[256.32767.dd]}" 1.0
check "peak memory at /B32767, 256 MB ÷ 1 MB" "$flat" 1.10
check "peak memory at /B32767 and 256 MB, MiB" "$(awk -v k="${peaks[256.32767]}" 'BEGIN { printf "%.2f", k / 1024 }')" 8
check "2,000 files of 20 KB at /B1024, per file ÷ cp" "${ratios[small.1024]}" 1.2
