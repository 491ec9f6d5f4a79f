#!/usr/bin/env bash
# Unpacks Debian's arm64 libraries and headers that the player builds against into one folder: the
# root the cross compiler links against and qemu-user runs the tests in. Nothing is installed on
# this machine. A folder made from the same list and suite is kept as it is.
# usage: make-sysroot.sh FOLDER
set -euo pipefail
out="${1:?usage: make-sysroot.sh FOLDER}"

packages=(
  libc6-dev libstdc++-12-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  nlohmann-json3-dev libasio-dev libssl-dev libcurl4-openssl-dev libsodium-dev
  libblkid-dev libmount-dev libudev-dev
  libgtest-dev libgmock-dev
)
. /etc/os-release
suite="${VERSION_CODENAME:?no Debian suite named in /etc/os-release}"

want="$(printf '%s\n' "$suite" "${packages[@]}")"
stamp="$out/.made-from"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then exit 0; fi

# The machine's own package sources, so a mirror set up here serves these packages too.
sources=()
[ -s /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list && sources+=(/etc/apt/sources.list)
for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && sources+=("$f")
done
((${#sources[@]})) || { echo "no package sources found in /etc/apt" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$(dirname "$out")"
include="$(IFS=,; echo "${packages[*]}")"
mmdebstrap --quiet --variant=extract --architectures=arm64 --aptopt='APT::Install-Recommends "false"' \
  --include="$include" "$suite" "$out" "${sources[@]}"

# Links that point at /usr/lib/... would lead the linker to this machine's amd64 libraries.
find "$out" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
  target="$(readlink "$link")"
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$out$target")" "$link"
done
# Manuals, translations and icons are no use to a compiler.
rm -rf "$out"/usr/share/{doc,man,info,locale,icons,help}
printf '%s\n' "$want" >"$stamp"
