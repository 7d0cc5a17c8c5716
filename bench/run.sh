#!/usr/bin/env bash
# The benchmark, in one run, on generated data: gleantxt side by side with
# plain programs doing the same job (the floors, each checked against
# gleantxt byte for byte before it is used) and with what a user would reach
# for instead.
#
#   - sources of paragraphs of 8, 16, 36, 80 and 400 bytes, converted into a
#     file (in the DOS form, and at 8, 36 and 400 bytes with --utf8 too), to
#     CONS: into `cat` and to CONS: into `wc -c`, each against the floor
#     (bench/Floor.cpp), `tr '\006' '\n'` and `cat` moving the same bytes;
#   - a source of OPL statements as they come, at /B1024, at /B32767 and with
#     --utf8 (against the floor's --utf8 and gleantxt's default);
#   - 1,000 Program editor files of 20 KB, one DOS-form run each into a new
#     file, against the plain static C converter of one file
#     (bench/file_floor.c) and `cp`, the help screen (/H) alone, and the
#     system calls of one such run;
#   - a backup of 10,000 programs in 100 folders converted with -t into a
#     new folder, one conversion at a time against the plain C program of
#     the same job in one thread (bench/tree_floor.c) and `cp -r`, and one
#     per processor against that program run over the folders by `xargs -P`
#     at as many processes, `cp -r` and the shell loop of DOS-form runs;
#     -t's peak memory at a tenth of the files;
#   - the same programs in one zip, read directly with -t, against unpacking
#     it with bsdtar and converting the folder;
#   - the way back: a 64 MB text made a program file (--to-program TEXT
#     PROGRAM) against that program made its text file (--stdout into the
#     file), and -t --to-program
#     over the 10,000 texts of the backup against -t over its programs,
#     each checked there and back first;
#   - git log -p over 100 commits of 20 programs, through the README's
#     textconv recipe, against a textconv script of tr and git without one;
#   - the browser page (build-web/gleantxt.html, in Chromium) over 1,000
#     programs of 20 KB, against -t -j 1 over the same files, and the same
#     browser only reading them (the floor of any page);
#   - the peak memory of a run in each mode, cat's beside it.
#
# Each comparison runs its commands in turn, A B C ... A B C ..., and takes
# the ratio of A to each of the others round by round, so that a machine
# whose speed drifts still gives a fair ratio; it prints A's median time and
# each median ratio with its spread (min-max). A timed call holds the
# measured command alone: what must go before it (the outputs of the last
# round removed) is done untimed. It is a measurement, not a test: it judges
# nothing.
#
#   bench/run.sh                 build (Release, in build-bench) and measure
#   GLEANTXT_BENCH_CHECK=1       only build the floors and check them against
#                                gleantxt on small data (what CI runs)
#   GLEANTXT_BENCH_BUILD=dir     another build directory
#   GLEANTXT_BENCH_PAIRS=n       rounds per comparison (default 5)
#   GLEANTXT_BENCH_MB=n          size of each large source in MB (default 256)
#   GLEANTXT_BENCH_DIR=dir       where the data is generated (default $TMPDIR)
#   GLEANTXT_BENCH_LINES="8 80"  the paragraph lengths measured
#   GLEANTXT_BENCH_PROGRAMS=n    programs in the backup of the -t rows (default 10000)
#   GLEANTXT_BENCH_FLAT=n        programs in the one folder of its -t row (default 100000)
#   GLEANTXT_BENCH_SMALL=n       runs of the one-file rows (default 1000)
#   GLEANTXT_BENCH_ONLY="tree"   only these parts: large, small, tree, zip, back, git, page, memory
#   GLEANTXT_BENCH_CMAKE_ARGS=…  further configure arguments (split at blanks)
#   GLEANTXT_BENCH_PAGE=file     another build of the page (default build-web/gleantxt.html)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GLEANTXT_BENCH_BUILD:-$root/build-bench}
pairs=${GLEANTXT_BENCH_PAIRS:-5}
megabytes=${GLEANTXT_BENCH_MB:-256}
read -r -a lengths <<<"${GLEANTXT_BENCH_LINES:-8 16 36 80 400}"
backup_programs=${GLEANTXT_BENCH_PROGRAMS:-10000}
flat_programs=${GLEANTXT_BENCH_FLAT:-100000}
small_runs=${GLEANTXT_BENCH_SMALL:-1000}
only=${GLEANTXT_BENCH_ONLY:-large small tree zip back git page memory}
check_only=${GLEANTXT_BENCH_CHECK:-}
cores=$(nproc)
part() { [[ " $only " == *" $1 "* ]]; }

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
# Linked statically where the toolchain can, as gleantxt is: a floor pays no
# more for starting than the program does.
floor_build=(g++ -O2 -std=c++20 -I"$root" "$root/bench/Floor.cpp" "$root/format/Utf8Text.cpp" -o "$work/floor")
"${floor_build[@]}" -static 2>/dev/null || "${floor_build[@]}"
for name in tree_floor file_floor; do
  c_build=(gcc -O2 -std=c11 -Wall -Wextra -Werror "$root/bench/$name.c" -o "$work/$name")
  "${c_build[@]}" -static 2>/dev/null || "${c_build[@]}"
done
# Every program timed is a copy made by cp, as an install makes one: the
# same program ran some 10 per cent faster as cp wrote its file than as the
# linker or objcopy did (on ext4 here, its pages cached otherwise), and a
# ratio of two programs written two ways would carry that.
mkdir "$work/bin"
cp "$program" "$work/floor" "$work/tree_floor" "$work/file_floor" "$work/bin/"
program=$work/bin/gleantxt
floor=$work/bin/floor
tree_floor=$work/bin/tree_floor
file_floor=$work/bin/file_floor
cd "$work"

# compare NAME A LABEL:B ...: runs the shell function A and each B in turn,
# once each as a warm-up, then $pairs rounds, and prints A's median seconds
# and, for each B, the median, min and max of the ratios A/B taken round by
# round. The median ratio goes into ratios[NAME/LABEL], A's median seconds
# into seconds[NAME], each B's into seconds[NAME/LABEL]. A function
# before_F, where there is one, runs untimed before each call of F.
declare -A ratios seconds
# timed F: runs F, before_F first and untimed, and sets elapsed to the
# microseconds F took (read from the shell's clock, no process started).
elapsed=0
timed() {
  if declare -F "before_$1" >/dev/null; then "before_$1"; fi
  local start=${EPOCHREALTIME/[.,]/}
  "$1"
  local stop=${EPOCHREALTIME/[.,]/}
  elapsed=$((stop - start))
}
compare() {
  local name=$1 a=$2 t r
  shift 2
  local -a labels=() functions=() times_a=()
  local -A times_b=()
  local pair
  for pair in "$@"; do
    labels+=("${pair%%:*}")
    functions+=("${pair#*:}")
  done
  timed "$a"
  for t in "${functions[@]}"; do timed "$t"; done
  for ((r = 0; r < pairs; r++)); do
    timed "$a"; times_a+=("$elapsed")
    for ((t = 0; t < ${#functions[@]}; t++)); do
      timed "${functions[t]}"; times_b[$t]+="$elapsed "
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

# A floor is only a yardstick while its output is gleantxt's.
unfair() {
  echo "the floor's output is not gleantxt's for $*: no figure would be fair" >&2
  exit 1
}
# check_floor [OPTION]: Floor.cpp against gleantxt on the source in $src.
check_floor() {
  local options=("$@")
  "$program" "${options[@]}" "$src" G.TXT 2>/dev/null
  "$floor" "${options[@]}" "$src" F.TXT
  cmp -s G.TXT F.TXT || unfair "$src ${options[*]}"
  rm -f G.TXT F.TXT
}
# check_file_floor [--utf8] SOURCE: the one-file floor against gleantxt.
check_file_floor() {
  rm -f G.TXT F.TXT
  # Its warning of bytes left out is no concern of the check.
  "$program" "$@" G.TXT 2>/dev/null
  "$file_floor" "$@" F.TXT
  cmp -s G.TXT F.TXT || unfair "$*"
  rm -f G.TXT F.TXT
}
# check_tree_floor TREE [--dos]: the tree floor, in one process and shared
# out by xargs, against -t; the same files, each byte for byte.
check_tree_floor() {
  local tree=$1 folders
  shift
  rm -rf G.TREE F.TREE X.TREE
  "$program" "$@" -t G.TREE "$tree" 2>/dev/null
  "$tree_floor" "$@" F.TREE "$tree"
  printf '%s\0' "$tree"/*/ | xargs -0 -P "$cores" -n 1 "$tree_floor" "$@" "X.TREE/$tree"
  diff -r G.TREE F.TREE >/dev/null || unfair "$tree $* (one process)"
  diff -r G.TREE X.TREE >/dev/null || unfair "$tree $* (under xargs)"
  rm -rf G.TREE F.TREE X.TREE
}

# every_byte FILE: a Program editor file whose text holds each byte value
# once, 0x06 as the paragraph end, each at a paragraph's second byte; the
# benchmark's sources hold few of the editor's own bytes.
every_byte() {
  local b octal length=$((255 * 3))
  {
    printf '\067\000\000\020\155\000\000\020\205\000\000\020\364\143\010\125\052\001\000\000'
    printf '\134\000\000\020\143\000\000\020\000\000\000\000\144\000\000\020'
    # The text's length in its four-byte form: shifted left by three, 011
    # below.
    for b in $(((length << 3 | 3) & 255)) $(((length << 3 >> 8) & 255)) 0 0; do
      printf -v octal '\\%03o' "$b"
      printf '%b' "$octal"
    done
    for ((b = 0; b < 256; b++)); do
      [ "$b" -ne 6 ] || continue
      printf -v octal '\\%03o' "$b"
      printf 'L%b\006' "$octal"
    done
    printf '\001LAYOUT'
  } >"$1"
}

if [ -n "$check_only" ]; then
  for length in 8 36 400; do
    src=L$length.OPL
    ./make_sources --line "$length" "$src" 1048576
    check_floor
    check_floor --utf8
    rm -f "$src"
  done
  src=S1M.OPL
  ./make_sources "$src" 1048576
  check_floor
  check_floor --utf8
  ./make_sources --programs check 4 200 20480
  # The published programs too, where they are at hand, each in a folder of
  # its own.
  samples=${GLEANTXT_SAMPLES:-$root/../shared/samples}
  if [ -d "$samples" ]; then
    for sample in "$samples"/*; do
      [ -f "$sample" ] && [[ $sample != *.txt && $sample != *.md ]] || continue
      mkdir -p check/samples
      cp "$sample" check/samples/
    done
  fi
  mkdir -p check/every
  every_byte check/every/Bytes
  for program_file in check/*/*; do
    check_file_floor "$program_file"
    check_file_floor --utf8 "$program_file"
  done
  # The fixed layout of a source that is no Program editor file.
  mkdir fixed
  ./make_sources fixed 2 20480
  check_file_floor fixed/P0001.OPL
  check_file_floor --utf8 fixed/P0002.OPL
  check_tree_floor check
  check_tree_floor check --dos
  echo "the floors give gleantxt's output, byte for byte"
  exit 0
fi

# The commands compared, on the source in $src; each writes a file that the
# one before it removes, untimed, so that every run makes a new file.
g_file() { "$program" "$src" OUT.TXT; }
g_file32767() { "$program" /B32767 "$src" OUT.TXT; }
g_utf8() { "$program" --utf8 "$src" OUT.TXT; }
floor_file() { "$floor" "$src" FLOOR.OUT; }
floor_utf8() { "$floor" --utf8 "$src" FLOOR.OUT; }
tr_file() { tr '\006' '\n' <"$src" >TR.OUT; }
cat_file() { cat "$src" >CAT.OUT; }
dd_file() { dd if="$src" of=DD.OUT bs=512 status=none; }
before_g_file() { rm -f OUT.TXT; }
before_g_file32767() { rm -f OUT.TXT; }
before_g_utf8() { rm -f OUT.TXT; }
before_floor_file() { rm -f FLOOR.OUT; }
before_floor_utf8() { rm -f FLOOR.OUT; }
before_tr_file() { rm -f TR.OUT; }
before_cat_file() { rm -f CAT.OUT; }
before_dd_file() { rm -f DD.OUT; }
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
echo "machine: $cores cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)," \
  "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr)," \
  "data on $(df -T . | awk 'NR == 2 { print $2 }'), load $(cut -d ' ' -f 1-3 /proc/loadavg)"

if part large; then
  echo
  echo "paragraphs of N bytes, the default /B1024"
  for length in "${lengths[@]}"; do
    src=L${length}.OPL
    ./make_sources --line "$length" "$src" $((megabytes * 1048576))
    check_floor
    compare "$length-byte lines to a file" g_file floor:floor_file tr:tr_file cat:cat_file
    case $length in
      8 | 36 | 400)
        check_floor --utf8
        compare "$length-byte lines --utf8 to a file" g_utf8 floor-utf8:floor_utf8 cat:cat_file
        ;;
    esac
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
  rm -f "$src"
fi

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
if part small; then
  echo
  # Program editor files of 20 KB, as a backup holds them, each converted
  # into a new file of its own.
  ./make_sources --programs small 1 "$small_runs" 20480
  files=(small/F000/*)
  for file in "${files[0]}" "${files[$((${#files[@]} - 1))]}"; do check_file_floor "$file"; done
  mkdir -p small-out
  small_convert() { for file in "${files[@]}"; do "$program" "$file" "small-out/${file##*/}.TXT"; done; }
  small_floor() { for file in "${files[@]}"; do "$file_floor" "$file" "small-out/${file##*/}.FLR"; done; }
  small_cp() { for file in "${files[@]}"; do cp "$file" "small-out/${file##*/}.CPY"; done; }
  small_help() { for file in "${files[@]}"; do "$program" /H >/dev/null; done; }
  before_small_convert() { rm -f small-out/*.TXT; }
  before_small_floor() { rm -f small-out/*.FLR; }
  before_small_cp() { rm -f small-out/*.CPY; }
  compare "$small_runs x 20 KB, one run each" small_convert c-floor:small_floor cp:small_cp
  compare "$small_runs runs of /H alone" small_help c-floor:small_floor cp:small_cp
  per_file() { awk -v s="$1" -v n="${#files[@]}" 'BEGIN { printf "%.3f ms", s * 1000 / n }'; }
  echo "per file: conversion $(per_file "${seconds["$small_runs x 20 KB, one run each"]}")," \
    "C floor $(per_file "${seconds["$small_runs x 20 KB, one run each/c-floor"]}")," \
    "/H $(per_file "${seconds["$small_runs runs of /H alone"]}")," \
    "cp $(per_file "${seconds["$small_runs x 20 KB, one run each/cp"]}")"
  if command -v strace >/dev/null; then
    rm -f small-out/*
    one=${files[0]}
    echo "system calls of one run: conversion $(calls "$program" "$one" small-out/ONE.TXT)," \
      "over its text $(calls "$program" "$one" small-out/ONE.TXT)"
    echo "  C floor $(calls "$file_floor" "$one" small-out/ONE.FLR); /H $(calls "$program" /H);" \
      "cp $(calls cp "$one" small-out/ONE.CPY)"
  else
    echo "system calls: strace is not installed"
  fi
  rm -rf small small-out
fi

if part tree; then
  echo
  echo "a whole backup: ${backup_programs} Program editor files of 20 KB in 100 folders, into a new folder"
  ./make_sources --programs backup 100 "$backup_programs" 20480
  check_tree_floor backup
  folders=(backup/*/)
  printf '%s\0' "${folders[@]}" >folders.list
  # The folders shared out evenly, one process for each processor.
  per_process=$(((${#folders[@]} + cores - 1) / cores))
  backup_j1() { "$program" -j 1 -t texts backup; }
  backup_all() { "$program" -t texts backup; }
  floor_j1() { "$tree_floor" floor-texts backup; }
  floor_all() { xargs -0 -a folders.list -P "$cores" -n "$per_process" "$tree_floor" floor-texts/backup; }
  backup_cp() { cp -r backup copy; }
  # The loop a user would write for the DOS form, one run for each file, its
  # folders made first; /B32767 and --utf8 give the same texts as -t.
  backup_loop() {
    local folder file
    for folder in backup/*/; do
      mkdir -p "loop/$folder"
      for file in "$folder"*; do "$program" /B32767 --utf8 "$file" "loop/$file.txt"; done
    done
  }
  before_backup_j1() { rm -rf texts; }
  before_backup_all() { rm -rf texts; }
  before_floor_j1() { rm -rf floor-texts; }
  before_floor_all() { rm -rf floor-texts; }
  before_backup_cp() { rm -rf copy; }
  before_backup_loop() { rm -rf loop; }
  compare "-t, one conversion at a time" backup_j1 c-floor:floor_j1 cp-r:backup_cp
  compare "-t, one conversion per processor" backup_all "c-floor-xargs-P$cores:floor_all" cp-r:backup_cp loop:backup_loop
  # The same tree at a tenth of the files: what -t holds must not grow with
  # their number.
  ./make_sources --programs backup-small 100 $((backup_programs / 10)) 20480
  rm -rf texts
  # What --fsync costs: each text flushed to the disk before its move, each
  # folder after; on a tenth of the files, where it is slow.
  synced_all() { "$program" --fsync -t texts backup-small; }
  unsynced_all() { "$program" -t texts backup-small; }
  before_synced_all() { rm -rf texts; }
  before_unsynced_all() { rm -rf texts; }
  compare "-t --fsync, a tenth of the files" synced_all without:unsynced_all
  rm -rf texts
  small_peak=$(peak "$program" -t texts backup-small)
  rm -rf texts
  echo "  peak memory (KiB) of -t: $((backup_programs / 10)) files $small_peak, $backup_programs files" \
    "$(peak "$program" -t texts backup); with -j 1 $(rm -rf texts; peak "$program" -j 1 -t texts backup);" \
    "cat of one file $(peak cat "${folders[0]}Prog00000")"
  rm -rf backup backup-small texts floor-texts copy loop folders.list
  # One folder of many programs, as a backup copied off the Psion flat
  # holds them, against the same programs in 100 folders: the time must
  # not grow with the square of the files in one folder (the target is
  # at most 1.5).
  echo "one folder: ${flat_programs} Program editor files of 400 bytes, against 100 folders of $((flat_programs / 100))"
  ./make_sources --programs flat 1 "$flat_programs" 400
  ./make_sources --programs spread 100 "$flat_programs" 400
  flat_all() { "$program" -t flat-texts flat; }
  spread_all() { "$program" -t spread-texts spread; }
  flat_j1() { "$program" -j 1 -t flat-texts flat; }
  spread_j1() { "$program" -j 1 -t spread-texts spread; }
  before_flat_all() { rm -rf flat-texts; }
  before_spread_all() { rm -rf spread-texts; }
  before_flat_j1() { rm -rf flat-texts; }
  before_spread_j1() { rm -rf spread-texts; }
  compare "-t, one folder" flat_all 100-folders:spread_all
  compare "-t -j 1, one folder" flat_j1 100-folders:spread_j1
  rm -rf flat spread flat-texts spread-texts
fi

if part zip; then
  echo
  echo "a zipped backup: ${backup_programs} Program editor files of 20 KB in 100 folders in one zip"
  if command -v bsdtar >/dev/null; then
    ./make_sources --programs backup 100 "$backup_programs" 20480
    # Deflated, as bsdtar zips by default.
    (cd backup && bsdtar -a -cf ../backup.zip -- *)
    zip_direct() { "$program" -t texts backup.zip; }
    zip_unpacked() { bsdtar -xf backup.zip -C unpacked && "$program" -t texts unpacked; }
    before_zip_direct() { rm -rf texts; }
    before_zip_unpacked() { rm -rf texts unpacked && mkdir unpacked; }
    compare "-t of a zip, read directly" zip_direct bsdtar-x+t:zip_unpacked
    rm -rf unpacked && mkdir unpacked
    unpacking=$(peak bsdtar -xf backup.zip -C unpacked)
    echo "  peak memory (KiB) of -t of the zip: -j 1 $(rm -rf texts; peak "$program" -j 1 -t texts backup.zip)," \
      "-j $cores $(rm -rf texts; peak "$program" -t texts backup.zip); bsdtar -x of it $unpacking"
    rm -rf backup backup.zip unpacked texts
  else
    echo "  bsdtar is not installed (apt-get install libarchive-tools)"
  fi
fi

if part back; then
  echo
  echo "the way back: texts made Program editor files again, against those programs made their texts"
  ./make_sources --programs big 1 1 $((64 * 1048576))
  big=big/F000/Prog00000
  "$program" --stdout "$big" >big.txt
  "$program" --to-program --stdout big.txt >BACK.PRG
  "$program" --stdout BACK.PRG | cmp -s - big.txt || { echo "the way back does not give the text again" >&2; exit 1; }
  back_big() { "$program" --to-program big.txt BACK.PRG; }
  there_big() { "$program" --stdout "$big" >THERE.TXT; }
  before_back_big() { rm -f BACK.PRG; }
  before_there_big() { rm -f THERE.TXT; }
  compare "64 MB text to its program" back_big program-to-text:there_big
  rm -rf big big.txt BACK.PRG THERE.TXT
  ./make_sources --programs backup 100 "$backup_programs" 20480
  "$program" -t backup-texts backup
  back_tree() { "$program" --to-program -t programs backup-texts; }
  there_tree() { "$program" -t texts backup; }
  before_back_tree() { rm -rf programs; }
  before_there_tree() { rm -rf texts; }
  back_tree
  "$program" -t texts programs
  # Each named folder is kept below DIR, as cp -r keeps it.
  diff -r texts/programs/backup-texts backup-texts >/dev/null || { echo "-t --to-program does not give the texts again" >&2; exit 1; }
  compare "-t over $backup_programs texts" back_tree programs-to-texts:there_tree
  rm -rf backup backup-texts programs texts
fi

if part git && command -v git >/dev/null; then
  echo
  echo "git log -p through the README's recipe: 100 commits of 20 Program editor files of 20 KB, a line changed in each"
  ./make_sources --programs pool 1 20 20480
  pool=(pool/F000/*)
  git init -q history
  mkdir history/psion
  for ((i = 0; i < 20; i++)); do cp "${pool[i]}" "history/psion/P$i"; done
  printf 'psion/** diff=opl\n' >history/.gitattributes
  (
    cd history
    git -c user.name=bench -c user.email=bench@example.org add -A
    git -c user.name=bench -c user.email=bench@example.org commit -qm start
    # Each commit changes one line of one program, as an edit on the Psion
    # would, the program written again from its changed text.
    for ((c = 1; c < 100; c++)); do
      file=psion/P$((c % 20))
      "$program" --stdout "$file" | sed "$((c * 7 % 500 + 1))s/\$/ REM change $c/" >../changed.txt
      rm "$file"
      "$program" --to-program ../changed.txt "$file"
      git -c user.name=bench -c user.email=bench@example.org commit -qam "change $c"
    done
    rm ../changed.txt
  )
  # The yardstick a user might write instead: every 0x06 a line end, the
  # rest of the bytes as they are.
  printf '#!/bin/sh\nexec tr '"'"'\\006'"'"' '"'"'\\n'"'"' <"$1"\n' >tr-textconv
  chmod +x tr-textconv
  git_log() { git -C history -c diff.opl.textconv="$1" log -p >/dev/null; }
  git_gleantxt() { git_log "$program --stdout"; }
  git_tr() { git_log "$work/tr-textconv"; }
  git_plain() { git -C history log -p --no-textconv >/dev/null; }
  compare "git log -p, textconv gleantxt" git_gleantxt tr:git_tr no-textconv:git_plain
  rm -rf pool history tr-textconv
fi

if part page; then
  echo
  echo "the browser page: 1,000 Program editor files of 20 KB in 10 folders, against -t -j 1 on the same files"
  page=${GLEANTXT_BENCH_PAGE:-$root/build-web/gleantxt.html}
  if [ -f "$page" ] && [ -d "$root/web/node_modules/playwright-core" ] && command -v node >/dev/null; then
    ./make_sources --programs pages 10 1000 20480
    GLEANTXT_PAGE=$page node "$root/bench/page-bench.mjs" "$program" "$work/pages" "$pairs"
    rm -rf pages
  else
    echo "  not measured: build the page first (README.md, In a browser: the page command)"
  fi
fi

if part memory; then
  echo
  echo "peak memory (KiB), a ${megabytes} MB source of statements unless said, cat's of the same source beside"
  src=S${megabytes}M.OPL
  ./make_sources "$src" $((megabytes * 1048576))
  ./make_sources --line 400 L400.OPL $((megabytes * 1048576))
  ./make_sources S1M.OPL 1048576
  rm -f OUT.TXT
  echo "  to a file: 1 MB $(peak "$program" S1M.OPL OUT.TXT) (cat $(peak cat S1M.OPL)), ${megabytes} MB" \
    "$(rm -f OUT.TXT; peak "$program" "$src" OUT.TXT) (cat $(peak cat "$src"));" \
    "/B32767 $(rm -f OUT.TXT; peak "$program" /B32767 "$src" OUT.TXT), with 400-byte lines" \
    "$(rm -f OUT.TXT; peak "$program" /B32767 L400.OPL OUT.TXT) (cat $(peak cat L400.OPL))"
  /usr/bin/time -f %M -o "$work/rss" "$program" "$src" CONS: | cat >/dev/null
  cons=$(tail -n 1 "$work/rss")
  /usr/bin/time -f %M -o "$work/rss" cat "$src" | cat >/dev/null
  cons_cat=$(tail -n 1 "$work/rss")
  rm -f OUT.TXT
  cat "$src" | /usr/bin/time -f %M -o "$work/rss" "$program" -- /dev/stdin OUT.TXT
  piped=$(tail -n 1 "$work/rss")
  cat "$src" | /usr/bin/time -f %M -o "$work/rss" cat >/dev/null
  piped_cat=$(tail -n 1 "$work/rss")
  rm -f OUT.TXT
  echo "  --utf8 $(peak "$program" --utf8 "$src" OUT.TXT); CONS: into a pipe $cons (cat $cons_cat);" \
    "from a pipe $piped (cat $piped_cat); --stdout $(peak "$program" --stdout "$src") (cat $(peak cat "$src"));" \
    "the floor $(peak "$floor" "$src" FLOOR.OUT)"
  # -t of one Program editor file of 1 MB, at one conversion at a
  # time and at one per processor, and of 1,000 programs of 20 KB, where
  # the run holds a window of files and the workers' buffers.
  ./make_sources --programs program 1 1 1048576
  ./make_sources --programs thousand 10 1000 20480
  one=program/F000/Prog00000
  echo "  -t of a 1 MB program: -j 1 $(rm -rf texts; peak "$program" -j 1 -t texts "$one")," \
    "-j $cores $(rm -rf texts; peak "$program" -t texts "$one") (cat $(peak cat "$one"));" \
    "of 1,000 programs of 20 KB: -j 1 $(rm -rf texts; peak "$program" -j 1 -t texts thousand)," \
    "-j $cores $(rm -rf texts; peak "$program" -t texts thousand) (cat of one $(peak cat thousand/F000/Prog00000))"
  rm -rf program thousand texts
fi
