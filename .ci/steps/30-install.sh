#!/usr/bin/env bash
# Installs a Release build into a temporary prefix and runs the installed
# program once; checks that the manual page renders without a warning; builds
# the Debian package and checks what it says about itself and what it holds.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

need=()
command -v groff >/dev/null || need+=(groff-base)
command -v man >/dev/null || need+=(man-db)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

build=${GLEANTXT_INSTALL_BUILD:-build-install}
scratch=$(mktemp -d /tmp/gleantxt-install.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "30-install: $*" >&2; exit 1; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLEANTXT_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/gleantxt share/man/man1/gleantxt.1 share/doc/gleantxt/README.md; do
  [ -f "$prefix/$file" ] || fail "the install lacks $file"
done

# The installed program, run from a directory of its own: the help screen,
# then the bundled sample.
work=$scratch/work
mkdir "$work"
printf '%s\r\n' \
  'Converts native Psion OPL32 source code to plain text, v1.0' \
  '' \
  'GLEANTXT [/H | /? | /Bn] source destination' \
  '' \
  '  /H, /?       Display this help screen.' \
  '  /Bn          Sets the buffer size to n bytes (max=32767, default=1024).' \
  '  source       Specifies the file to be converted.' \
  '  destination  Specifies the directory and/or filename for the new file.' \
  '' >"$scratch/help.expected"
(cd "$work" && "$prefix/bin/gleantxt" </dev/null >"$scratch/help.out") || fail "the help screen ended with status $?"
cmp "$scratch/help.expected" "$scratch/help.out" || fail "the installed help screen differs"

cp samples/greeting.opl "$work/greeting.opl"
(cd "$work" && "$prefix/bin/gleantxt" greeting.opl greeting.txt </dev/null >"$scratch/convert.out") ||
  fail "the conversion ended with status $?"
[ ! -s "$scratch/convert.out" ] || fail "the conversion wrote: $(cat -v "$scratch/convert.out")"
cmp samples/greeting.txt "$work/greeting.txt" || fail "greeting.opl does not give samples/greeting.txt"

# The manual page, as it stands in the tree and as installed: any warning
# counts.
for page in man/gleantxt.1 "$prefix/share/man/man1/gleantxt.1"; do
  groff -mandoc -ww -z "$page" 2>"$scratch/groff.err"
  [ ! -s "$scratch/groff.err" ] || fail "groff warns about $page: $(cat "$scratch/groff.err")"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$scratch/man.out" 2>"$scratch/man.err"
  [ ! -s "$scratch/man.err" ] || fail "man warns about $page: $(cat "$scratch/man.err")"
  grep -q '^DIAGNOSTICS' "$scratch/man.out" || fail "$page renders without its DIAGNOSTICS"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
grep -qx ".Os gleantxt $version" "$prefix/share/man/man1/gleantxt.1" || fail "the installed page does not name version $version"

# The Debian package.
(cd "$build" && cpack -G DEB >/dev/null)
deb=$build/gleantxt_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack made no $deb"
dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = gleantxt ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Maintainer)" = "gleantxt developers <gleantxt@example.org>" ] || fail "Maintainer is '$(field Maintainer)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
description=$(field Description)
[ "$(printf '%s\n' "$description" | head -n1)" = "convert Psion OPL32 program source files to plain text" ] ||
  fail "the short description is '$(printf '%s\n' "$description" | head -n1)'"
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "the package has no long description"
depends=$(field Depends)
[[ $depends == *"libc6 (>= "* ]] || fail "Depends was not computed: '$depends'"

dpkg-deb -c "$deb" | awk '{print $NF}' | sort >"$scratch/contents"
for file in ./usr/bin/gleantxt ./usr/share/man/man1/gleantxt.1 ./usr/share/doc/gleantxt/README.md; do
  grep -qx "$file" "$scratch/contents" || fail "the package lacks $file"
done
# Besides those, only documentation (a licence, once there is one).
others=$(grep -v '/$' "$scratch/contents" | grep -vx -e ./usr/bin/gleantxt -e ./usr/share/man/man1/gleantxt.1 |
  grep -v '^\./usr/share/doc/gleantxt/' || true)
[ -z "$others" ] || fail "the package holds other files: $others"

# The packaged binary is the stripped one; it must still show the same screen.
dpkg-deb -x "$deb" "$scratch/unpacked"
(cd "$work" && "$scratch/unpacked/usr/bin/gleantxt" </dev/null >"$scratch/help.deb") || fail "the packaged program ended with status $?"
cmp "$scratch/help.expected" "$scratch/help.deb" || fail "the packaged help screen differs"
echo "30-install: install, manual page and package are in order"
