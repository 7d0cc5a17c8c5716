#!/usr/bin/env bash
# The README's set-up and test commands as a newcomer meets them, on a
# machine without GoogleTest (hidden from CMake): the set-up command still
# builds and converts the sample, and the test command fails, loudly, for
# finding no test. Each runs as written, in a copy of the tree.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

scratch=$(mktemp -d /tmp/gleantxt-readme.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "05-readme: $*" >&2; exit 1; }

# The command under a marker comment, as .ci/run reads the test command.
command_after() { sed -n "/<!-- $1 -->/{n;n;p;q}" README.md; }
# Every configure step of a command with GoogleTest hidden, whether it names
# its folder or a preset.
without_gtest() {
  local hidden=${1//cmake -S . -B /cmake -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -S . -B }
  hidden=${hidden//cmake --preset /cmake -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON --preset }
  [ "$hidden" != "$1" ] || fail "no configure step ('cmake -S . -B' or 'cmake --preset') in: $1"
  printf '%s\n' "$hidden"
}

setup=$(command_after setup-command)
tests=$(command_after test-command)
[ -n "$setup" ] || fail "README.md has no set-up command"
[ -n "$tests" ] || fail "README.md has no test command"
# Set up holds those two and no third: a newcomer runs what it shows.
setup_blocks=$(sed -n '/^## Set up$/,/^## /p' README.md | grep -c '^```sh$' || true)
[ "$setup_blocks" -eq 2 ] || fail "Set up holds $setup_blocks commands, not the set-up and test commands alone"
for marker in setup-command test-command; do
  sed -n '/^## Set up$/,/^## /p' README.md | grep -q "<!-- $marker -->" || fail "the $marker is not under Set up"
done
# Each is one line a user pastes, and needs no root.
for command in "$setup" "$tests"; do
  [[ $command != *sudo* ]] || fail "a README command uses sudo: $command"
done
! grep -n 'sudo' README.md >&2 || fail "README.md asks for sudo, which a fresh machine may lack"

tree=$scratch/tree
mkdir "$tree"
git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$tree" 2>/dev/null ||
  fail "cannot copy the tree"

echo "+ set-up command without GoogleTest"
(cd "$tree" && bash -euo pipefail -c "$(without_gtest "$setup")") >"$scratch/setup.out" 2>&1 ||
  fail "the set-up command failed: $(tail -20 "$scratch/setup.out")"
cmp "$root/samples/greeting.txt" "$tree/build/greeting.txt" || fail "the set-up command gave another greeting.txt"
# It ends by showing the text.
tail -c "$(wc -c <"$root/samples/greeting.txt")" "$scratch/setup.out" | cmp - "$root/samples/greeting.txt" ||
  fail "the set-up command does not end by showing the text"

# The exit-status loops, as written, with the program the set-up built: over
# the samples alone both convert everything and end with 0; with a folder
# where a program would be in front (Is a folder, 86), the first stops
# there with its status and the second converts the rest and ends with 1.
echo "+ exit-status loops"
loop_after() { sed -n "/<!-- $1 -->/,/^\`\`\`\$/p" README.md | sed '1,2d;$d'; }
stop=$(loop_after loop-stop)
collect=$(loop_after loop-collect)
[ -n "$stop" ] && [ -n "$collect" ] || fail "README.md lacks its exit-status loops"
run_loop() { (cd "$tree" && rm -rf out && PATH="$tree/build:$PATH" sh -c "$1") >"$scratch/loop.out" 2>&1; }
for loop in "$stop" "$collect"; do
  run_loop "$loop" || fail "a loop failed over the samples: $(cat "$scratch/loop.out")"
  cmp "$root/samples/greeting.txt" "$tree/out/greeting.txt" || fail "a loop did not convert the sample"
done
mkdir "$tree/samples/aaa.opl"
status=0; run_loop "$stop" || status=$?
[ "$status" -eq 86 ] && [ ! -e "$tree/out/greeting.txt" ] || fail "the first loop went on after a failure (status $status)"
status=0; run_loop "$collect" || status=$?
[ "$status" -eq 1 ] && [ -e "$tree/out/greeting.txt" ] || fail "the second loop did not collect the failure (status $status)"
grep -q 'samples/aaa.opl: status 86' "$scratch/loop.out" || fail "the second loop does not name the failure"
rmdir "$tree/samples/aaa.opl"
rm -rf "$tree/out"

echo "+ test command without GoogleTest"
status=0
(cd "$tree" && bash -euo pipefail -c "$(without_gtest "$tests")") >"$scratch/tests.out" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the test command passed without a test: $(tail -20 "$scratch/tests.out")"
grep -q 'GoogleTest was not found' "$scratch/tests.out" || fail "the test command does not say GoogleTest is missing"
grep -q 'No tests were found' "$scratch/tests.out" || fail "the test command does not say it found no test"
echo "05-readme: without GoogleTest the set-up command converts the sample and the test command fails (status $status)"
