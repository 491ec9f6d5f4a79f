#!/usr/bin/env bash
# Makes the Windows installer with NSIS and prints its path:
#   packaging/windows/make-installer.sh PROGRAM.exe VERSION OUT_DIR
set -euo pipefail
program="$(realpath "${1:?usage: make-installer.sh PROGRAM.exe VERSION OUT_DIR}")"
version="${2:?version}"
out="$(realpath -m "${3:?out dir}")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# Windows' version resource has four numbers.
IFS=. read -r -a parts <<<"$version"
while ((${#parts[@]} < 4)); do parts+=(0); done
vi_version="$(IFS=.; echo "${parts[*]:0:4}")"
mkdir -p "$out"
setup="$out/vantor-redavez-studio_${version}_windows_x64-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVI_VERSION="$vi_version" -DPROGRAM="$program" \
  -DOUTFILE="$setup" "$here/installer.nsi" >&2
echo "$setup"
