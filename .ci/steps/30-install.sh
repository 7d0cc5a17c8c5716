#!/usr/bin/env bash
# Installs a Release build into a temporary prefix and runs the installed
# program once; loads the installed shell completions into bash and zsh;
# checks that the manual page renders without a warning; removes the install
# again as the README says; builds the Debian package, checks what it says
# about itself and what it holds, has lintian look it over, installs it with
# dpkg and reads its manual page.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

need=()
command -v groff >/dev/null || need+=(groff-base)
command -v man >/dev/null || need+=(man-db)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v lintian >/dev/null || need+=(lintian)
command -v zsh >/dev/null || need+=(zsh)
if [ ${#need[@]} -gt 0 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "30-install: needs ${need[*]}; run as root to install them" >&2; exit 1; }
  # Another apt-get on the machine holds the lock for a while at most.
  apt-get -o DPkg::Lock::Timeout=600 update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${need[@]}" >/dev/null
fi

build=${GLEANTXT_INSTALL_BUILD:-build-install}
scratch=$(mktemp -d /tmp/gleantxt-install.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "30-install: $*" >&2; exit 1; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLEANTXT_TESTS=OFF -DGLEANTXT_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
installed=(bin/gleantxt share/man/man1/gleantxt.1.gz share/doc/gleantxt/README.md
  share/doc/gleantxt/copyright share/doc/gleantxt/changelog.gz share/bash-completion/completions/gleantxt)
# zsh's folder follows the prefix: site-functions here, vendor-completions
# under the package's /usr.
installed_zsh=share/zsh/site-functions/_gleantxt
packaged_zsh=share/zsh/vendor-completions/_gleantxt
for file in "${installed[@]}" "$installed_zsh"; do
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

# The installed completions, loaded as the shells load them.
completion_work=$scratch/completion
mkdir "$completion_work"
touch "$completion_work/Music.opl"
offered=$(cd "$completion_work" && bash --norc --noprofile "$root/tests/completion/bash-complete.sh" \
  "$prefix/share/bash-completion/completions/gleantxt" gleantxt --ut 2>&1)
[ "$offered" = --utf8 ] || fail "the installed bash completion offers '$offered' for --ut"
line=$(cd "$completion_work" && zsh -f "$root/tests/completion/zsh-complete.zsh" \
  "$prefix/share/zsh/site-functions" 'gleantxt Mu' 2>&1)
[ "$line" = "gleantxt Music.opl " ] || fail "the installed zsh completion leaves '$line' for 'gleantxt Mu'"

# The manual page, as it stands in the tree and as installed: any warning
# counts.
gzip -dc "$prefix/share/man/man1/gleantxt.1.gz" >"$scratch/gleantxt.1" || fail "the installed page is not gzip"
for page in man/gleantxt.1 "$scratch/gleantxt.1"; do
  groff -mandoc -ww -z "$page" 2>"$scratch/groff.err"
  [ ! -s "$scratch/groff.err" ] || fail "groff warns about $page: $(cat "$scratch/groff.err")"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$scratch/man.out" 2>"$scratch/man.err"
  [ ! -s "$scratch/man.err" ] || fail "man warns about $page: $(cat "$scratch/man.err")"
  grep -q '^DIAGNOSTICS' "$scratch/man.out" || fail "$page renders without its DIAGNOSTICS"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
grep -qx ".Os gleantxt $version" "$scratch/gleantxt.1" || fail "the installed page does not name version $version"

# The licence: the copyright file holds the text of LICENSE after its
# copyright line, and the changelog's newest release is this version.
licence_text() { sed -n '/^Copyright (c) /,$p' LICENSE | sed '1,2d'; }
copyright_text() {
  sed -n '/^License: Expat$/,/^$/p' "$1" | sed -e '1d' -e '/^$/d' -e 's/^ //' -e 's/^\.$//'
}
diff <(licence_text) <(copyright_text "$prefix/share/doc/gleantxt/copyright") >&2 ||
  fail "the copyright file's licence differs from LICENSE"
grep -qx "Copyright: 2026 The gleantxt developers" "$prefix/share/doc/gleantxt/copyright" ||
  fail "the copyright file names no holder: $(cat "$prefix/share/doc/gleantxt/copyright")"
# A library linked in statically carries its notice: its package's
# copyright file, word for word, in the licence paragraph of its source's
# name. Shared, the package's dependencies bring it.
if nm "$build/gleantxt" | grep -q ' T archive_read_new$'; then
  notice_of() {
    sed -n "/^License: $1\$/,/^\$/p" "$prefix/share/doc/gleantxt/copyright" |
      sed -e '1,4d' -e 's/^ //' -e 's/^\.$//' -e '/^$/d'
  }
  comment=$(sed -n '/^Comment:/,/^[^ ]/p' "$prefix/share/doc/gleantxt/copyright")
  for name in archive z bz2 lzma zstd nettle; do
    library=$(sed -n "s/^GLEANTXT_STATIC_$name:FILEPATH=//p" "$build/CMakeCache.txt")
    package=$(dpkg-query -S "$(readlink -f "$library")" | sed 's/[:,].*//')
    source=$(dpkg-query -W -f='${source:Package}' "$package")
    [[ $comment == *" $source"[,.]* ]] || fail "the copyright file's comment does not name $source, linked in statically"
    diff <(sed '/^[[:space:]]*$/d' "/usr/share/doc/$package/copyright") <(notice_of "$source") >&2 ||
      fail "the copyright file lacks the notice of $source ($package), linked in statically"
  done
fi
newest=$(gzip -dc "$prefix/share/doc/gleantxt/changelog.gz" | head -n1)
[[ $newest == "gleantxt ($version) "* ]] || fail "the changelog's newest entry is '$newest', not version $version"

# The README's way to remove the install: every file the install made goes,
# whatever the prefix was.
uninstall=$(sed -n '/<!-- uninstall-command -->/{n;n;p;q}' README.md)
[ -n "$uninstall" ] || fail "README.md has no uninstall command"
[[ $uninstall == *build-install/install_manifest.txt* ]] || fail "the uninstall command reads no manifest: $uninstall"
bash -euo pipefail -c "${uninstall//build-install/$build}" || fail "the uninstall command failed: $uninstall"
left=$(find "$prefix" -type f)
[ -z "$left" ] || fail "the uninstall left: $left"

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
# A program linked as a static PIE needs no shared library and so depends on
# nothing; one that loads libc has that dependency worked out.
depends=$(field Depends)
if readelf -dW "$build/gleantxt" | grep -q '(NEEDED)'; then
  [[ $depends == *"libc6 (>= "* ]] || fail "Depends was not computed: '$depends'"
else
  [ -z "$depends" ] || fail "a program that needs no shared library depends on '$depends'"
fi

dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$' | sort >"$scratch/contents"
packaged=("${installed[@]}" "$packaged_zsh")
# A program that needs no shared library brings lintian the override it
# needs for that.
readelf -dW "$build/gleantxt" | grep -q '(NEEDED)' || packaged+=(share/lintian/overrides/gleantxt)
printf './usr/%s\n' "${packaged[@]}" | sort >"$scratch/contents.expected"
diff "$scratch/contents.expected" "$scratch/contents" >&2 || fail "the package holds other files than the install"

# The packaged binary is the stripped one; it must still show the same screen.
dpkg-deb -x "$deb" "$scratch/unpacked"
(cd "$work" && "$scratch/unpacked/usr/bin/gleantxt" </dev/null >"$scratch/help.deb") || fail "the packaged program ended with status $?"
cmp "$scratch/help.expected" "$scratch/help.deb" || fail "the packaged help screen differs"

# Hardening, looked at directly: lintian passes over a binary that needs no
# shared library without a word. Relocations read-only and resolved at
# start, no compiler notes; the program's own code (the functions of its
# namespace, wherever link-time optimisation put them: the library's
# objects then hold no code to look at) calls the stack protector and
# checked functions.
elf=$scratch/unpacked/usr/bin/gleantxt
readelf -lW "$elf" | grep -q GNU_RELRO || fail "the packaged program has no read-only relocations"
readelf -dW "$elf" | grep -Eq 'FLAGS.*(BIND_NOW| NOW)' || fail "the packaged program does not bind at start"
! readelf -SW "$elf" | grep -q '\.comment' || fail "the packaged program has a .comment section"
objdump -d --no-show-raw-insn -C "$build/gleantxt" |
  awk '/^[0-9a-f]+ </ { own = index($0, "<gleantxt::") > 0 } own && /call/' >"$scratch/calls"
grep -q '<__stack_chk_fail' "$scratch/calls" || fail "the program is built without a stack protector"
grep -Eq '<__[a-z]+_chk>' "$scratch/calls" || fail "the program is built without checked functions"

# lintian, pedantic: nothing above informational, and none of the tags for
# hardening or a leftover section at any level.
lintian --pedantic --display-info "$deb" >"$scratch/lintian.out" 2>"$scratch/lintian.err" ||
  fail "lintian failed: $(cat "$scratch/lintian.out" "$scratch/lintian.err")"
if grep -E '^[EW]: |hardening-|binary-has-unneeded-section' "$scratch/lintian.out" >&2; then
  fail "lintian finds fault with the package"
fi
cat "$scratch/lintian.out"

# Installed by dpkg, the manual page is there for man. Removed again
# afterwards; another dpkg at work on the machine is waited for.
if [ "$(id -u)" -eq 0 ]; then
  dpkg_waiting() {
    local tries=0
    until "$@" >"$scratch/dpkg.out" 2>&1; do
      grep -q 'lock' "$scratch/dpkg.out" && [ $((tries += 1)) -lt 120 ] || { cat "$scratch/dpkg.out" >&2; return 1; }
      sleep 5
    done
  }
  dpkg_waiting dpkg -i "$deb" || fail "dpkg -i failed"
  man_status=0
  MANWIDTH=80 man gleantxt >"$scratch/man.installed" 2>&1 || man_status=$?
  [ -x /usr/bin/gleantxt ] || man_status=127
  dpkg_waiting dpkg -r gleantxt || fail "dpkg -r failed"
  [ "$man_status" -eq 0 ] || fail "man gleantxt failed after dpkg -i: $(cat "$scratch/man.installed")"
  grep -q '^DIAGNOSTICS' "$scratch/man.installed" || fail "man gleantxt shows no DIAGNOSTICS after dpkg -i"
else
  echo "30-install: not root, so the package is not installed with dpkg"
fi
echo "30-install: install, manual page and package are in order"
