#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh Wine prefix of its own:
#   packaging/tests/windows_installer_test.sh SETUP.exe VERSION STAND_IN.exe
# It installs silently into the user's own programs folder without administrator rights; the Start
# menu entry's target starts and reports the version. An update's installer (/S /LAUNCH), started
# while the old program still runs (STAND_IN.exe --running-old: three seconds), waits for it to
# end, replaces it and starts the new one (STAND_IN.exe again: notes its start in ran.txt). The
# uninstaller removes the program, its entry and its registration, and leaves the data folder with
# the user's show in it.
set -euo pipefail
usage="usage: windows_installer_test.sh SETUP.exe VERSION STAND_IN.exe"
setup="$(realpath "${1:?$usage}")"
version="${2:?$usage}"
stand_in="$(realpath "${3:?$usage}")"
wine=/usr/lib/wine/wine64
export WINEPREFIX WINEDEBUG=-all
# No Start menu entries on this machine's own desktop, no offers to install Mono or Gecko.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
WINEPREFIX="$(mktemp -d /tmp/vansig-installer-wine.XXXXXX)"
cleanup() { /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"; }
trap cleanup EXIT

fail() { echo "windows installer test: $*" >&2; exit 1; }
# Waits up to 120 s (the machine is shared) for a condition given as a command.
wait_for() {
  local what="$1"; shift
  for _ in $(seq 600); do "$@" && return 0; sleep 0.2; done
  fail "$what"
}
unix_of() { "$wine" winepath.exe -u "$1" 2>/dev/null | tr -d '\r'; }
env_of() { "$wine" cmd.exe /c echo "%$1%" 2>/dev/null | tr -d '\r'; }

# Windows asks for no administrator password: the installer's manifest runs it as the user.
grep -aq 'level="asInvoker"' "$setup" || fail "the installer asks for administrator rights"

"$wine" wineboot.exe --init >/dev/null 2>&1
/usr/lib/wine/wineserver -w
local_app="$(env_of LOCALAPPDATA)"
roaming="$(env_of APPDATA)"
[ -n "$local_app" ] && [ "$local_app" != "%LOCALAPPDATA%" ] || fail "Wine names no local application-data folder"
install_dir="$(unix_of "$local_app\\Programs\\Vantor Redavez Studio")"
data_dir="$(unix_of "$roaming\\com.vantorsignage.studio")"
shortcut="$(unix_of "$roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Vantor Redavez Studio.lnk")"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.vantorsignage.studio'

# The user's show, there before the program is installed.
mkdir -p "$data_dir/library"
show='{"shows":[{"id":"s1","name":"Window display"}]}'
printf '%s' "$show" >"$data_dir/studio.json"
printf 'picture' >"$data_dir/library/p1.jpg"

"$wine" "$setup" /S || fail "the silent install ended with status $?"
[ -f "$install_dir/vansig-studio.exe" ] || fail "the program is not in the user's programs folder ($install_dir)"
[ -f "$install_dir/uninstall.exe" ] || fail "no uninstaller beside the program"
[ -f "$shortcut" ] || fail "no Start menu entry ($shortcut)"
"$wine" reg.exe query "$uninstall_key" /v UninstallString 2>/dev/null | grep -qi 'uninstall.exe' ||
  fail "the uninstaller is not registered under $uninstall_key"

# The entry's target, read from the shell link itself.
target="$(python3 - "$shortcut" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
flags = struct.unpack_from('<I', data, 0x14)[0]
at = 0x4C
if flags & 0x1:  # a target ID list comes first
    at += 2 + struct.unpack_from('<H', data, at)[0]
if not flags & 0x2:
    sys.exit('the link has no link information')
info = at
base = info + struct.unpack_from('<I', data, info + 16)[0]
print(data[base:data.index(b'\0', base)].decode('latin-1'))
PY
)" || fail "the Start menu entry could not be read"
[ -n "$target" ] || fail "the Start menu entry names no program"
target_unix="$(unix_of "$target")"
[ "$target_unix" -ef "$install_dir/vansig-studio.exe" ] || fail "the Start menu entry points at $target, not the program"
reported="$("$wine" "$target" --version 2>/dev/null | tr -d '\r')" || fail "the entry's program did not start ($target)"
[ "$reported" = "$version" ] || fail "the entry's program reports '$reported', not $version"

# An update while the old version still runs: the installer of a newer version waits for it.
next_dir="$WINEPREFIX/next"
next_setup="$("$(dirname "$0")/../windows/make-installer.sh" "$stand_in" 9.9.9 "$next_dir")"
# The old copy differs from the new by a few bytes after its end, which Windows ignores.
{ cat "$stand_in"; printf 'old'; } >"$install_dir/vansig-studio.exe"
"$wine" "$install_dir/vansig-studio.exe" --running-old &
old_program=$!
wait_for "the old version did not start" test -e "$install_dir/started.txt"
"$wine" "$next_setup" /S /LAUNCH || fail "the update's installer ended with status $?"
[ -e "$install_dir/ended.txt" ] || fail "the update's installer did not wait for the old version to end"
wait "$old_program" || true
cmp -s "$stand_in" "$install_dir/vansig-studio.exe" || fail "the update did not replace the program"
wait_for "the update did not start the new version" test -e "$install_dir/ran.txt"
"$wine" reg.exe query "$uninstall_key" /v DisplayVersion 2>/dev/null | grep -q '9\.9\.9' ||
  fail "the registration does not name the new version"

# The uninstaller runs a copy of itself from the temp folder and returns at once: wait for its work.
"$wine" "$install_dir/uninstall.exe" /S || fail "the silent uninstall ended with status $?"
wait_for "the uninstaller left the program behind" test ! -e "$install_dir/vansig-studio.exe"
wait_for "the uninstaller left itself behind" test ! -e "$install_dir/uninstall.exe"
wait_for "the uninstaller left the Start menu entry" test ! -e "$shortcut"
if "$wine" reg.exe query "$uninstall_key" >/dev/null 2>&1; then fail "the uninstaller's registration stayed"; fi
[ "$(cat "$data_dir/studio.json" 2>/dev/null)" = "$show" ] || fail "the user's show did not survive the uninstall"
[ "$(cat "$data_dir/library/p1.jpg" 2>/dev/null)" = picture ] || fail "the user's picture did not survive the uninstall"
echo "windows installer: installed per user, started from its Start menu entry ($reported), updated over a running copy, uninstalled, shows kept"
