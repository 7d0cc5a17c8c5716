#!/usr/bin/env bash
# The Windows build: gleantxt.exe and unit_tests.exe cross-built with
# MinGW-w64 into build-windows/, with a libarchive built for it, its ZIP
# made and checked, then the unit
# tests and the Linux end-to-end tests run against them under a private,
# headless Wine.
set -euo pipefail
cd "$(dirname "$0")/../.."

# Where the Linux end-to-end test binary is built.
host_build=${GLEANTXT_HOST_BUILD:-build-windows-e2e}

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null && command -v wineserver >/dev/null || need+=(wine wine64)
[ -d /usr/src/googletest ] || need+=(googletest)
command -v unzip >/dev/null || need+=(unzip)
# libarchive for Windows is built from Debian's source of the host's one
# (.ci/mingw-libarchive.sh), which the host's end-to-end tests make their
# zips with.
[ -f /usr/include/archive.h ] || need+=(libarchive-dev)
command -v dpkg-source >/dev/null || need+=(dpkg-dev)
[ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || need+=(libz-mingw-w64-dev)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

echo "+ libarchive for MinGW"
libarchive=$(.ci/mingw-libarchive.sh)

echo "+ cross build"
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DGLEANTXT_WERROR=ON -DLibArchive_INCLUDE_DIR="$libarchive/include" -DLibArchive_LIBRARY="$libarchive/lib/libarchive.a" >/dev/null
cmake --build build-windows -j"$(nproc)"

# The ZIP for Windows users: the program, the README, its licence and that
# of the libarchive linked into it, in a folder named after the release, and
# nothing else.
echo "+ Windows ZIP"
(cd build-windows && cpack -G ZIP >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
zip=build-windows/gleantxt-$version-win64.zip
[ -f "$zip" ] || { echo "20-windows: cpack made no $zip" >&2; exit 1; }
folder=gleantxt-$version-win64
listing=$(unzip -Z1 "$zip" | sort)
expected=$(printf '%s\n' "$folder/LICENSE" "$folder/LICENSE.libarchive" "$folder/README.md" "$folder/gleantxt.exe")
[ "$listing" = "$expected" ] || { printf '20-windows: the ZIP holds\n%s\n' "$listing" >&2; exit 1; }
for file in README.md LICENSE; do
  unzip -p "$zip" "$folder/$file" | cmp - "$file" || { echo "20-windows: $file in the ZIP differs" >&2; exit 1; }
done
unzip -p "$zip" "$folder/LICENSE.libarchive" | cmp - "$libarchive/COPYING" ||
  { echo "20-windows: libarchive's licence in the ZIP differs" >&2; exit 1; }
[ "$(unzip -p "$zip" "$folder/gleantxt.exe" | head -c 2)" = MZ ] || { echo "20-windows: no program in the ZIP" >&2; exit 1; }

# RelWithDebInfo: the one optimised build of the host's program and of the
# end-to-end tests with warnings as errors, where -O2's flow analysis
# (-Wmaybe-uninitialized, -Wunused-result) warns as Debug never does.
cmake -S . -B "$host_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLEANTXT_WERROR=ON >/dev/null
cmake --build "$host_build" -j"$(nproc)" --target e2e_tests

# Wine must never reach a display or the user's own prefix. Root runs every
# test in a prefix of its own; the path tests run once more as an ordinary
# user, for whom a read-only file really is read-only (root writes it
# anyway), from copies that user can reach, in a second prefix.
scratch=$(mktemp -d /tmp/glt-wine-XXXXXX)
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# Wine reads the arguments and the host's file names in the locale's
# character set; in the C locale a name outside ASCII would not arrive.
export LC_ALL=C.UTF-8
mkdir -p "$scratch/prefix"
as_root=(env HOME="$scratch" WINEPREFIX="$scratch/prefix")
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 711 "$scratch"
  mkdir -p "$scratch/user/prefix"
  cp build-windows/gleantxt.exe "$host_build/tests/e2e_tests" "$scratch/user/"
  chown -R 65534:65534 "$scratch/user"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$scratch/user" WINEPREFIX="$scratch/user/prefix")
fi

stop_wine() {
  for runner in "as_root" "as_user"; do
    local -n command=$runner
    [ ${#command[@]} -gt 0 ] || continue
    "${command[@]}" wineserver -k </dev/null >/dev/null 2>&1 || true
    "${command[@]}" wineserver -w </dev/null >/dev/null 2>&1 || true
  done
  rm -rf "$scratch"
}
trap stop_wine EXIT

# A wineserver that stays, started outside ctest: one that Wine starts on
# demand would inherit the test's pipes and hold every test up. It needs the
# prefix's folder to be there already.
start_wine() {
  "$@" sh -c '(wineserver -p && wine cmd /c exit) </dev/null >/dev/null 2>&1'
}
echo "+ starting Wine"
start_wine "${as_root[@]}"
[ ${#as_user[@]} -eq 0 ] || start_wine "${as_user[@]}"

# All in one process: ctest would start Wine once for each of the
# thousand-odd tests, which takes a minute, and now and then one of those
# starts fails on its own under load.
echo "+ unit tests under Wine"
repo=$(pwd)
(cd /tmp && "${as_root[@]}" wine "$repo/build-windows/tests/unit_tests.exe" --gtest_brief=1 </dev/null)

echo "+ end-to-end tests on gleantxt.exe under Wine"
(cd /tmp && "${as_root[@]}" GLEANTXT_EMULATOR=wine GLEANTXT_BINARY="$repo/build-windows/gleantxt.exe" \
  "$repo/$host_build/tests/e2e_tests" --gtest_brief=1 </dev/null)
if [ ${#as_user[@]} -gt 0 ]; then
  echo "+ path tests on gleantxt.exe under Wine, as an ordinary user"
  (cd /tmp && "${as_user[@]}" GLEANTXT_EMULATOR=wine GLEANTXT_BINARY="$scratch/user/gleantxt.exe" \
    "$scratch/user/e2e_tests" --gtest_brief=1 --gtest_filter='*WindowsPath*' </dev/null)
fi
