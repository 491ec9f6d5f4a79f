#!/usr/bin/env bash
# Builds libsodium for Windows x86-64 (a static libsodium.a) from Debian's own source package, once:
#   packaging/windows/build-libsodium.sh PREFIX
# The source comes through apt from deb-src lines of our own (the machine's sources list is left
# alone), so apt checks the archive's signature and every file's SHA-256 before anything is built;
# dpkg-source checks the files against the .dsc again and applies Debian's patches.
set -euo pipefail
prefix="$(realpath -m "${1:?usage: build-libsodium.sh PREFIX}")"
# The version of the libsodium-dev the Linux build links (Debian 12's), so both check alike.
version="$(dpkg-query -W -f='${source:Version}' libsodium-dev 2>/dev/null || true)"
[ -n "$version" ] || version="1.0.18-1+deb12u1"
stamp="$prefix/.libsodium-$version"
if [ -f "$stamp" ] && [ -f "$prefix/lib/libsodium.a" ] && [ -f "$prefix/include/sodium.h" ]; then exit 0; fi

work="$prefix.work"
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$work/sources.list" <<SOURCES
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
SOURCES
apt_opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/nonexistent
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o Debug::NoLocking=1
  -o APT::Sandbox::User=root -o Acquire::AllowInsecureRepositories=false -qq)
echo "fetching libsodium $version's source from Debian" >&2
apt-get "${apt_opts[@]}" update
(cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "libsodium=$version" >/dev/null)
# The maintainer's own signature on the .dsc needs debian-keyring; the archive's signature covers it.
(cd "$work/src" && dpkg-source --require-strong-checksums -x "libsodium_${version}.dsc" libsodium >"$work/unpack.log" 2>&1) ||
  { cat "$work/unpack.log" >&2; exit 1; }

echo "building libsodium for Windows" >&2
cd "$work/src/libsodium"
# The source from git carries no configure script: made as Debian's own build makes it.
autoreconf -fi >"$work/autoreconf.log" 2>&1 || { tail -30 "$work/autoreconf.log" >&2; exit 1; }
# The same compiler and thread model as the programs that link it (cmake/mingw-w64-x86_64.cmake).
./configure --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared --enable-static --disable-ssp \
  CC=x86_64-w64-mingw32-gcc-posix CFLAGS="-O2" >"$work/configure.log" 2>&1 || { tail -30 "$work/configure.log" >&2; exit 1; }
make -j"${VANSIG_JOBS:-5}" >"$work/make.log" 2>&1 || { tail -30 "$work/make.log" >&2; exit 1; }
make install >>"$work/make.log" 2>&1
cd /
rm -rf "$work"
touch "$stamp"
