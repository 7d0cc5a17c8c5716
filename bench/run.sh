#!/usr/bin/env bash
# The benchmark, in one run, on generated data: gleantxt side by side with
# the floor (bench/Floor.cpp, the least work a converter with the same output
# can do) and with what a user would reach for instead.
#
#   - sources of paragraphs of 8, 16, 36, 80 and 400 bytes, converted into a
#     file, to CONS: into `cat` and to CONS: into `wc -c`, each against the
#     floor, `tr '\006' '\n'` and `cat` doing the same;
#   - a source of OPL statements as they come, at /B1024, at /B32767 and with
#     --utf8 (against the floor's --utf8 and gleantxt's default);
#   - 2,000 sources of 20 KB, one run each, against the floor and `cp`, the
#     help screen (/H) alone, and the system calls of one such run;
#   - a backup of 10,000 programs in 100 folders converted with -t, one
#     conversion at a time and one per processor, against `cp -r` of the
#     same tree and the shell loop of DOS-form runs, and -t's peak memory
#     at a tenth of the files;
#   - the same programs in a zip, read directly with -t, against unpacking
#     it with bsdtar and converting the folder;
#   - the peak memory of a run in each mode.
#
# Each comparison runs its commands in turn, A B C ... A B C ..., and takes
# the ratio of A to each of the others round by round, so that a machine
# whose speed drifts still gives a fair ratio; it prints A's median time and
# each median ratio with its spread (min-max). It is a measurement, not a
# test: it judges nothing.
#
#   bench/run.sh                 build (Release, in build-bench) and measure
#   GLEANTXT_BENCH_BUILD=dir     another build directory
#   GLEANTXT_BENCH_PAIRS=n       rounds per comparison (default 5)
#   GLEANTXT_BENCH_MB=n          size of each large source in MB (default 256)
#   GLEANTXT_BENCH_DIR=dir       where the data is generated (default $TMPDIR)
#   GLEANTXT_BENCH_LINES="8 80"  the paragraph lengths measured
#   GLEANTXT_BENCH_PROGRAMS=n    programs in the backup of the -t rows (default 10000)
#   GLEANTXT_BENCH_CMAKE_ARGS=…  further configure arguments (split at blanks)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GLEANTXT_BENCH_BUILD:-$root/build-bench}
pairs=${GLEANTXT_BENCH_PAIRS:-5}
megabytes=${GLEANTXT_BENCH_MB:-256}
read -r -a lengths <<<"${GLEANTXT_BENCH_LINES:-8 16 36 80 400}"
backup_programs=${GLEANTXT_BENCH_PROGRAMS:-10000}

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
# Linked statically where the toolchain can, as gleantxt is: the floor pays
# no more for starting than the program does.
floor_build=(g++ -O2 -std=c++20 -I"$root" "$root/bench/Floor.cpp" "$root/convert/Utf8Text.cpp" -o "$work/floor")
"${floor_build[@]}" -static 2>/dev/null || "${floor_build[@]}"
floor=$work/floor
cd "$work"

# Microseconds since the epoch, without starting a process.
now() { local t=${EPOCHREALTIME/[.,]/}; echo "$t"; }

# compare NAME A LABEL:B ...: runs the shell function A and each B in turn,
# once each as a warm-up, then $pairs rounds, and prints A's median seconds
# and, for each B, the median, min and max of the ratios A/B taken round by
# round. The median ratio goes into ratios[NAME/LABEL], A's median seconds
# into seconds[NAME], each B's into seconds[NAME/LABEL].
declare -A ratios seconds
compare() {
  local name=$1 a=$2 start t r
  shift 2
  local -a labels=() functions=() times_a=()
  local -A times_b=()
  local pair
  for pair in "$@"; do
    labels+=("${pair%%:*}")
    functions+=("${pair#*:}")
  done
  "$a"
  for t in "${functions[@]}"; do "$t"; done
  for ((r = 0; r < pairs; r++)); do
    start=$(now); "$a"; times_a+=($(($(now) - start)))
    for ((t = 0; t < ${#functions[@]}; t++)); do
      start=$(now); "${functions[t]}"; times_b[$t]+="$(($(now) - start)) "
    done
  done
  local line summary
  line=$(printf '%-34s' "$name")
  for ((t = 0; t < ${#functions[@]}; t++)); do
    # shellcheck disable=SC2086 # the times are split on purpose
    summary=$(awk -v as="${times_a[*]}" -v bs="${times_b[$t]}" '
      function median(list, n,   i, j, x) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) {
          x = list[j]; list[j] = list[j - 1]; list[j - 1] = x
        }
        return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
      }
      BEGIN {
        n = split(as, a, " "); split(bs, b, " ")
        for (i = 1; i <= n; i++) {
          q[i] = a[i] / b[i]
          if (i == 1 || q[i] < lo) lo = q[i]
          if (i == 1 || q[i] > hi) hi = q[i]
        }
        printf "%.3f %.3f %.2f %.2f %.2f", median(a, n) / 1e6, median(b, n) / 1e6, median(q, n), lo, hi
      }')
    read -r sa sb q lo hi <<<"$summary"
    [ "$t" -gt 0 ] || line+=$(printf ' %8ss' "$sa")
    line+=$(printf '   %s %s (%s-%s)' "${labels[t]}" "$q" "$lo" "$hi")
    ratios[$name/${labels[t]}]=$q
    seconds[$name]=$sa
    seconds[$name/${labels[t]}]=$sb
  done
  echo "$line"
}

# peak COMMAND...: the peak resident memory of one run, in KiB.
peak() {
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
  tail -n 1 "$work/rss"
}

# The floor is only a yardstick while its output is gleantxt's.
check_floor() {
  local options=("$@")
  "$program" "${options[@]}" "$src" G.TXT
  "$floor" "${options[@]}" "$src" F.TXT
  if ! cmp -s G.TXT F.TXT; then
    echo "the floor's output is not gleantxt's for $src ${options[*]}: no figure would be fair" >&2
    exit 1
  fi
  rm -f G.TXT F.TXT
}

# The commands compared, on the source in $src.
g_file() { "$program" "$src" OUT.TXT; }
g_file32767() { "$program" /B32767 "$src" OUT.TXT; }
g_utf8() { "$program" --utf8 "$src" OUT.TXT; }
floor_file() { "$floor" "$src" FLOOR.OUT; }
floor_utf8() { "$floor" --utf8 "$src" FLOOR.OUT; }
tr_file() { tr '\006' '\n' <"$src" >TR.OUT; }
cat_file() { cat "$src" >CAT.OUT; }
dd_file() { dd if="$src" of=DD.OUT bs=512 status=none; }
g_cat() { "$program" "$src" CONS: | cat >/dev/null; }
floor_cat() { "$floor" "$src" - | cat >/dev/null; }
tr_cat() { tr '\006' '\n' <"$src" | cat >/dev/null; }
cat_cat() { cat "$src" | cat >/dev/null; }
g_wc() { "$program" "$src" CONS: | wc -c >/dev/null; }
floor_wc() { "$floor" "$src" - | wc -c >/dev/null; }
tr_wc() { tr '\006' '\n' <"$src" | wc -c >/dev/null; }
cat_wc() { cat "$src" | wc -c >/dev/null; }
tidy() { rm -f OUT.TXT FLOOR.OUT TR.OUT CAT.OUT DD.OUT; }

echo "gleantxt benchmark, $pairs rounds, ${megabytes} MB sources, median A and median ratio A/B (min-max)"
echo "machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)," \
  "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr)," \
  "data on $(df -T . | awk 'NR == 2 { print $2 }'), load $(cut -d ' ' -f 1-3 /proc/loadavg)"

echo
echo "paragraphs of N bytes, the default /B1024"
for length in "${lengths[@]}"; do
  src=L${length}.OPL
  ./make_sources --line "$length" "$src" $((megabytes * 1048576))
  check_floor
  compare "$length-byte lines to a file" g_file floor:floor_file tr:tr_file cat:cat_file
  compare "$length-byte lines, CONS: | cat" g_cat floor:floor_cat tr:tr_cat cat:cat_cat
  compare "$length-byte lines, CONS: | wc -c" g_wc floor:floor_wc tr:tr_wc cat:cat_wc
  tidy
  rm -f "$src"
done

echo
echo "OPL statements as they come"
src=S${megabytes}M.OPL
./make_sources "$src" $((megabytes * 1048576))
check_floor
check_floor --utf8
compare "statements to a file" g_file floor:floor_file tr:tr_file cat:cat_file
compare "statements /B32767 to a file" g_file32767 floor:floor_file tr:tr_file dd-bs=512:dd_file
compare "statements --utf8 to a file" g_utf8 floor-utf8:floor_utf8 default:g_file tr:tr_file
tidy

echo
mkdir small
./make_sources small 2000 20480
cd small
files=(P*.OPL)
small_convert() { for file in "${files[@]}"; do "$program" "$file" "${file%.OPL}.TXT"; done; }
small_floor() { for file in "${files[@]}"; do "$floor" "$file" "${file%.OPL}.FLR"; done; }
small_help() { for file in "${files[@]}"; do "$program" /H >/dev/null; done; }
small_cp() { for file in "${files[@]}"; do cp "$file" "${file%.OPL}.CPY"; done; }
cd ..
in_small() { (cd small && "$@"); }
small_convert_here() { in_small small_convert; }
small_floor_here() { in_small small_floor; }
small_help_here() { in_small small_help; }
small_cp_here() { in_small small_cp; }
compare "2,000 x 20 KB, one run each" small_convert_here floor:small_floor_here cp:small_cp_here
compare "2,000 runs of /H alone" small_help_here cp:small_cp_here
per_file() { awk -v s="$1" -v n="${#files[@]}" 'BEGIN { printf "%.3f ms", s * 1000 / n }'; }
echo "per file: conversion $(per_file "${seconds["2,000 x 20 KB, one run each"]}")," \
  "floor $(per_file "${seconds["2,000 x 20 KB, one run each/floor"]}")," \
  "/H $(per_file "${seconds["2,000 runs of /H alone"]}")," \
  "cp $(per_file "${seconds["2,000 x 20 KB, one run each/cp"]}")"

# calls COMMAND...: the system calls of one run: the total, then each call
# made three times or more, the most frequent first.
calls() {
  strace -c -o "$work/calls" "$@" >/dev/null
  awk '$NF == "total" { total = $4 }
    $1 ~ /^[0-9.]+$/ && $NF != "total" && $4 >= 3 { top[$NF] = $4 }
    END {
      printf "%d", total
      n = 0
      for (k in top) order[++n] = k
      for (i = 2; i <= n; i++) for (j = i; j > 1 && top[order[j - 1]] < top[order[j]]; j--) {
        x = order[j]; order[j] = order[j - 1]; order[j - 1] = x
      }
      for (i = 1; i <= n; i++) printf "%s%s %d", i == 1 ? " (" : ", ", order[i], top[order[i]]
      if (n > 0) printf ")"
    }' "$work/calls"
}
if command -v strace >/dev/null; then
  (
    cd small
    rm -f P0001.TXT P0001.CPY
    echo "system calls of one run: conversion $(calls "$program" P0001.OPL P0001.TXT)"
    echo "  /H $(calls "$program" /H); cp $(calls cp P0001.OPL P0001.CPY)"
  )
else
  echo "system calls: strace is not installed"
fi
rm -rf small

echo
echo "a whole backup: ${backup_programs} Program editor files of 20 KB in 100 folders"
./make_sources --programs backup 100 "$backup_programs" 20480
backup_j1() { rm -rf texts && "$program" -j 1 -t texts backup; }
backup_all() { rm -rf texts && "$program" -t texts backup; }
backup_cp() { rm -rf copy && cp -r backup copy; }
# The loop a user would write for the DOS form, one run for each file, its
# folders made first; /B32767 and --utf8 give the same texts as -t.
backup_loop() {
  rm -rf loop
  local folder file
  for folder in backup/*/; do
    mkdir -p "loop/$folder"
    for file in "$folder"*; do "$program" /B32767 --utf8 "$file" "loop/$file.txt"; done
  done
}
compare "-t, one conversion at a time" backup_j1 cp-r:backup_cp
compare "-t, one conversion per processor" backup_all cp-r:backup_cp loop:backup_loop
# The same programs zipped (deflated, as bsdtar zips by default), read
# directly, against unpacking the zip with bsdtar and converting the folder.
if command -v bsdtar >/dev/null; then
  (cd backup && bsdtar -a -cf ../backup.zip -- *)
  zip_direct() { rm -rf texts && "$program" -t texts backup.zip; }
  zip_unpacked() { rm -rf texts unpacked && mkdir unpacked && bsdtar -xf backup.zip -C unpacked && "$program" -t texts unpacked; }
  compare "-t of a zip, read directly" zip_direct bsdtar-x+t:zip_unpacked
  rm -rf backup.zip unpacked
else
  echo "  (no bsdtar: apt-get install libarchive-tools for the zip row)"
fi
# The same tree at a tenth of the files: what -t holds must not grow with
# their number.
./make_sources --programs backup-small 100 $((backup_programs / 10)) 20480
rm -rf texts
small_peak=$(peak "$program" -t texts backup-small)
rm -rf texts
echo "  peak memory (KiB) of -t: $((backup_programs / 10)) files $small_peak, $backup_programs files" \
  "$(peak "$program" -t texts backup); with -j 1 $(rm -rf texts; peak "$program" -j 1 -t texts backup)"
rm -rf backup backup-small texts copy loop

echo
echo "peak memory (KiB), a ${megabytes} MB source of statements unless said"
src=S${megabytes}M.OPL
./make_sources --line 400 L400.OPL $((megabytes * 1048576))
./make_sources S1M.OPL 1048576
echo "  to a file: 1 MB $(peak "$program" S1M.OPL OUT.TXT), ${megabytes} MB $(peak "$program" "$src" OUT.TXT);" \
  "/B32767 $(peak "$program" /B32767 "$src" OUT.TXT), with 400-byte lines $(peak "$program" /B32767 L400.OPL OUT.TXT)"
/usr/bin/time -f %M -o "$work/rss" "$program" "$src" CONS: | cat >/dev/null
cons=$(tail -n 1 "$work/rss")
cat "$src" | /usr/bin/time -f %M -o "$work/rss" "$program" -- /dev/stdin OUT.TXT
piped=$(tail -n 1 "$work/rss")
echo "  --utf8 $(peak "$program" --utf8 "$src" OUT.TXT); CONS: into a pipe $cons; from a pipe $piped;" \
  "the floor $(peak "$floor" "$src" FLOOR.OUT), cat $(peak cat "$src")"
