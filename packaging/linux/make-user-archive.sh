#!/usr/bin/env bash
# The per-user release: one folder with the program, its desktop files and the installer script,
# as a .tar.gz that the update facility (and a person, with install-for-me) can install.
# usage: make-user-archive.sh PROGRAM VERSION OUT_DIR   (prints the archive's path)
set -euo pipefail
program=$1 version=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
arch=$(uname -m)
name="vantor-redavez-studio-$version"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top="$stage/$name"
install -D -m 755 "$program" "$top/bin/vansig-studio"
strip --strip-unneeded "$top/bin/vansig-studio" 2>/dev/null || true
install -D -m 644 "$here/com.vantorsignage.studio.desktop" "$top/share/applications/com.vantorsignage.studio.desktop"
install -D -m 644 "$here/com.vantorsignage.studio.svg" "$top/share/icons/hicolor/scalable/apps/com.vantorsignage.studio.svg"
install -m 755 "$here/install-for-me" "$top/install-for-me"
mkdir -p "$out"
archive="$(cd "$out" && pwd)/$name-linux-$arch.tar.gz"
# Fixed owner and order, so the same program gives the same archive.
tar --sort=name --owner=0 --group=0 --numeric-owner -C "$stage" -cf - "$name" | gzip -9n >"$archive"
echo "$archive"
