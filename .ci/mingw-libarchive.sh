#!/usr/bin/env bash
# libarchive for the Windows build, which Debian packages for Linux only:
# built with MinGW-w64 from Debian's own source package of the version the
# host's libarchive-dev is, so that the Windows program reads a zip with the
# same code (and the same security fixes) as the Linux one. Only what the
# program uses is built: the static library, its zip reader inflating
# through the zlib of libz-mingw-w64-dev, no other codec, no crypto, no
# tools. Kept outside the clone, keyed by that version and by this script,
# so that a second run builds nothing; prints the folder that holds
# include/ and lib/.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(dpkg-query -W -f='${Version}' libarchive-dev)
recipe=$(sha256sum "$0" | head -c 12)
cache=${GLEANTXT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/gleantxt}
prefix=$cache/libarchive-mingw-$version-$recipe
if [ -f "$prefix/lib/libarchive.a" ]; then
  echo "$prefix"
  exit 0
fi

# The source comes from Debian's archive, through apt, which checks it
# against the archive's signed index.
if ! apt-cache showsrc libarchive 2>/dev/null | grep -qx "Version: $version"; then
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  cat >/etc/apt/sources.list.d/gleantxt-src.sources <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt-get update -qq >&2
fi

work=$(mktemp -d /tmp/glt-libarchive-XXXXXX)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source -qq "libarchive=$version" >/dev/null 2>&1) ||
  { echo "mingw-libarchive: apt-get source libarchive=$version failed" >&2; exit 1; }
source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libarchive-*' -print -quit)

# GLEANTXT_WINE=OFF: the configure checks are run by no Wine (it would make
# a prefix of its own in HOME). The one check that runs what it built is
# answered instead: Debian's zlib for MinGW is no WINAPI build.
mingw_zlib=/usr/x86_64-w64-mingw32/lib/libz.a
off=()
for feature in MBEDTLS NETTLE OPENSSL LIBB2 LZ4 LZO LZMA ZSTD BZip2 LIBXML2 EXPAT PCREPOSIX LIBGCC CNG \
  TAR CPIO CAT XATTR ACL ICONV TEST INSTALL WERROR; do
  off+=("-DENABLE_$feature=OFF")
done
cmake -S "$source_dir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DGLEANTXT_WINE=OFF -DCMAKE_BUILD_TYPE=Release -DENABLE_ZLIB=ON -DZLIB_LIBRARY="$mingw_zlib" \
  -DZLIB_WINAPI_EXITCODE=1 -DZLIB_WINAPI_EXITCODE__TRYRUN_OUTPUT= -DPOSIX_REGEX_LIB=NONE "${off[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j"$(nproc)" --target archive_static >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; exit 1; }

# Into place in one rename, on the cache's own file system, so that a build
# cut short is never taken for one.
mkdir -p "$cache"
staging=$(mktemp -d "$cache/.staging-XXXXXX")
trap 'rm -rf "$work" "$staging"' EXIT
mkdir -p "$staging/include" "$staging/lib"
cp "$source_dir/libarchive/archive.h" "$source_dir/libarchive/archive_entry.h" "$staging/include/"
cp "$work/build/libarchive/libarchive_static.a" "$staging/lib/libarchive.a"
cp "$source_dir/COPYING" "$staging/"
rm -rf "$prefix"
chmod 755 "$staging"
mv "$staging" "$prefix"
echo "$prefix"
