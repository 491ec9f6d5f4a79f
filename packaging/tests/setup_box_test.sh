#!/usr/bin/env bash
# `vansig-player --setup-box` on a copy of a box's /etc and /home: LightDM logs the user in by
# itself and the player's service starts with that desktop; the package's own run enables the
# service for whoever already logs in by itself, and leaves a box without one alone.
set -euo pipefail
helper="$1"
tmp="$(mktemp -d /tmp/vansig-setup-box-test.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

box() {
  rm -rf "$tmp/root"
  mkdir -p "$tmp/root/etc" "$tmp/root/home/screen"
  printf 'root:x:0:0:root:/root:/bin/bash\nscreen:x:1000:1000:Screen:/home/screen:/bin/bash\n' >"$tmp/root/etc/passwd"
}
run() { VANSIG_SETUP_ROOT="$tmp/root" "$helper" "$@"; }
enabled() {
  [ "$(readlink "$tmp/root/home/screen/.config/systemd/user/graphical-session.target.wants/vansig-player.service")" = \
    /usr/lib/systemd/user/vansig-player.service ] &&
    grep -qx 'Exec=vansig-player --session' "$tmp/root/home/screen/.config/autostart/com.vantorsignage.player.desktop"
}

# A Debian box with LightDM whose own file names another user: the screen's user wins.
box
mkdir -p "$tmp/root/etc/lightdm"
printf '[Seat:*]\n#autologin-user=\nautologin-user=someone\n' >"$tmp/root/etc/lightdm/lightdm.conf"
out="$(SUDO_USER=screen run)"
grep -q 'screen logs in by itself' <<<"$out" || fail "no word of what was done: $out"
grep -qx 'autologin-user=screen' "$tmp/root/etc/lightdm/lightdm.conf.d/60-vantor-redavez-player.conf" || fail "no LightDM drop-in"
grep -qx 'autologin-user=screen' "$tmp/root/etc/lightdm/lightdm.conf" || fail "lightdm.conf still names another user"
grep -qx '#autologin-user=' "$tmp/root/etc/lightdm/lightdm.conf" || fail "a comment was changed"
enabled || fail "the service is not enabled for the screen's user"

# The package's installation on that box finds the user again; on a box without autologin it does nothing.
rm -rf "$tmp/root/home/screen/.config"
run --enable-only >/dev/null
enabled || fail "--enable-only did not enable the service for the autologin user"
box
run --enable-only >/dev/null || fail "--enable-only failed on a box without autologin"
[ ! -e "$tmp/root/home/screen/.config" ] || fail "--enable-only touched a box without autologin"

# Mistakes are said plainly.
box
if out="$(run nobody 2>&1)"; then fail "an unknown user was accepted"; fi
grep -q 'there is no user named nobody' <<<"$out" || fail "unclear refusal: $out"
if out="$(SUDO_USER= run 2>&1)"; then fail "no user was accepted"; fi
grep -q 'name the user' <<<"$out" || fail "unclear refusal: $out"
out="$(run screen)"
grep -q 'turn on automatic login for screen' <<<"$out" || fail "a box without LightDM was not told what to do: $out"
enabled || fail "the service is not enabled on a box without LightDM"
echo PASS
