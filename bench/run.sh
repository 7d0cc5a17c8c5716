#!/usr/bin/env bash
# The benchmark, in one run, on generated data: gleantxt side by side with
# what a user would reach for instead.
#
#   - a 256 MB source converted into a file at /B32767 and at /B1024, against
#     `tr '\006' '\n'` on the same file, `dd bs=512` and `cat` copying it;
#   - the same source converted to CONS: into a pipe, against tr into the
#     same pipe;
#   - 2,000 sources of 20 KB, one run each, against `cp`, and the help
#     screen (/H) alone, the cost of a run that does nothing;
#   - the peak memory of a conversion at /B32767, for 1 MB and 256 MB.
#
# Each comparison runs its two commands in turn, A B A B ..., and takes the
# ratio pair by pair, so that a machine whose speed drifts still gives a
# fair ratio; it prints the median ratio and the spread (min-max). It is a
# measurement, not a test: it judges nothing.
#
#   bench/run.sh                 build (Release, in build-bench) and measure
#   GLEANTXT_BENCH_BUILD=dir     another build directory
#   GLEANTXT_BENCH_PAIRS=n       paired runs per comparison (default 5)
#   GLEANTXT_BENCH_MB=n          size of the big source in MB (default 256)
#   GLEANTXT_BENCH_DIR=dir       where the data is generated (default $TMPDIR)
#   GLEANTXT_BENCH_CMAKE_ARGS=…  further configure arguments (split at blanks)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GLEANTXT_BENCH_BUILD:-$root/build-bench}
pairs=${GLEANTXT_BENCH_PAIRS:-5}
megabytes=${GLEANTXT_BENCH_MB:-256}

if [ ! -x /usr/bin/time ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time
fi

# shellcheck disable=SC2086 # the extra arguments are split on purpose
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLEANTXT_TESTS=OFF ${GLEANTXT_BENCH_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target gleantxt -j4 >/dev/null
program=$build/gleantxt

work=$(mktemp -d "${GLEANTXT_BENCH_DIR:-${TMPDIR:-/tmp}}/gtbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 "$root/bench/MakeSources.cpp" -o "$work/make_sources"
cd "$work"

# Microseconds since the epoch, without starting a process.
now() { local t=${EPOCHREALTIME/[.,]/}; echo "$t"; }

# paired NAME A B: runs the shell functions A and B in turn, once each as a
# warm-up, then $pairs times each, and prints A's and B's median seconds and
# the median, min and max of the ratios A/B taken pair by pair. The median
# ratio goes into ratios[NAME].
declare -A ratios seconds_a seconds_b
paired() {
  local name=$1 a=$2 b=$3 start ta tb
  local -a times_a=() times_b=() quotients=()
  "$a"
  "$b"
  for ((r = 0; r < pairs; r++)); do
    start=$(now); "$a"; ta=$(($(now) - start))
    start=$(now); "$b"; tb=$(($(now) - start))
    times_a+=("$ta")
    times_b+=("$tb")
    quotients+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.4f", a / b }')")
  done
  local summary
  summary=$(
    {
      printf 'a %s\n' "${times_a[@]}"
      printf 'b %s\n' "${times_b[@]}"
      printf 'q %s\n' "${quotients[@]}"
    } | awk '
      function median(list, n,   i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) {
          t = list[j]; list[j] = list[j - 1]; list[j - 1] = t
        }
        return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
      }
      $1 == "a" { a[++na] = $2 } $1 == "b" { b[++nb] = $2 }
      $1 == "q" { q[++nq] = $2; if (nq == 1 || $2 < lo) lo = $2; if (nq == 1 || $2 > hi) hi = $2 }
      END { printf "%.3f %.3f %.2f %.2f %.2f", median(a, na) / 1e6, median(b, nb) / 1e6, median(q, nq), lo, hi }')
  read -r sa sb q lo hi <<<"$summary"
  ratios[$name]=$q
  seconds_a[$name]=$sa
  seconds_b[$name]=$sb
  printf '%-44s %9ss %9ss %6s  (%s-%s)\n' "$name" "$sa" "$sb" "$q" "$lo" "$hi"
}

# peak COMMAND...: the peak resident memory of one run, in KiB.
peak() {
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
  tail -n 1 "$work/rss"
}

big=S${megabytes}M.OPL
./make_sources "$big" $((megabytes * 1048576))
./make_sources S1M.OPL 1048576
mkdir small
./make_sources small 2000 20480

b32767() { "$program" /B32767 "$big" OUT.TXT; }
b1024() { "$program" /B1024 "$big" OUT.TXT; }
tr_file() { tr '\006' '\n' <"$big" >TR.OUT; }
dd_copy() { dd if="$big" of=DD.OUT bs=512 status=none; }
cat_copy() { cat "$big" >CAT.OUT; }
cons_pipe() { "$program" "$big" CONS: | cat >/dev/null; }
tr_pipe() { tr '\006' '\n' <"$big" | cat >/dev/null; }

cd small
files=(P*.OPL)
small_convert() { for file in "${files[@]}"; do "$program" "$file" "${file%.OPL}.TXT"; done; }
small_help() { for file in "${files[@]}"; do "$program" /H >/dev/null; done; }
small_cp() { for file in "${files[@]}"; do cp "$file" "${file%.OPL}.CPY"; done; }
cd ..
in_small() { (cd small && "$@"); }
small_convert_here() { in_small small_convert; }
small_help_here() { in_small small_help; }
small_cp_here() { in_small small_cp; }

echo "gleantxt benchmark, $pairs paired runs, medians, ratio A/B: median (min-max)"
echo "machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)," \
  "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr)," \
  "data on $(df -T . | awk 'NR == 2 { print $2 }')"
echo
printf '%-44s %10s %10s %6s\n' "A against B" "A" "B" "A/B"
paired "${megabytes} MB /B32767 to a file / tr" b32767 tr_file
paired "${megabytes} MB /B1024 to a file / tr" b1024 tr_file
paired "${megabytes} MB /B32767 to a file / dd bs=512" b32767 dd_copy
paired "${megabytes} MB /B32767 to a file / cat" b32767 cat_copy
paired "${megabytes} MB to CONS: | cat / tr | cat" cons_pipe tr_pipe
rm -f OUT.TXT TR.OUT DD.OUT CAT.OUT
paired "2,000 x 20 KB, one run each / cp" small_convert_here small_cp_here
paired "2,000 runs of /H alone / cp of 20 KB" small_help_here small_cp_here
echo
per_file() { awk -v s="$1" -v n="${#files[@]}" 'BEGIN { printf "%.3f ms", s * 1000 / n }'; }
echo "per file: conversion $(per_file "${seconds_a["2,000 x 20 KB, one run each / cp"]}")," \
  "/H $(per_file "${seconds_a["2,000 runs of /H alone / cp of 20 KB"]}")," \
  "cp $(per_file "${seconds_b["2,000 x 20 KB, one run each / cp"]}")"
peak_small=$(peak "$program" /B32767 S1M.OPL OUT.TXT)
peak_big=$(peak "$program" /B32767 "$big" OUT.TXT)
echo "peak memory at /B32767: 1 MB source ${peak_small} KiB, ${megabytes} MB source ${peak_big} KiB"
