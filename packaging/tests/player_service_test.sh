#!/usr/bin/env bash
# The player's user service as the package installs it: systemd-analyze accepts the unit, and a
# user systemd starts the real player, and starts it again within 5 seconds after it is killed.
# usage: player_service_test.sh BUILD_DIR SOURCE_DIR
# The player also turns off the X server's screen blanking for its session.
# A user systemd needs a system booted with systemd; where there is none (a container), it runs in
# a mount namespace of its own with /run/systemd/system made there, which needs root.
set -euo pipefail
build="$1" src="$2"
tmp="$(mktemp -d /tmp/vansig-service-test.XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

root="$tmp/root"
cmake --install "$build" --component player --prefix "$root/usr" >/dev/null
unit="$root/usr/lib/systemd/user/vansig-player.service"
[ -f "$unit" ] || { echo "FAIL: the player's install has no user unit" >&2; exit 1; }
grep -qx 'Restart=always' "$unit" || { echo "FAIL: the unit does not restart the player" >&2; exit 1; }

echo "== systemd-analyze verify"
# verify looks for the program at its installed place: this copy names where it was installed.
mkdir -p "$tmp/verify" "$tmp/runtime"
chmod 700 "$tmp/runtime"
sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$unit" >"$tmp/verify/vansig-player.service"
# It warns about a directive it cannot read and still ends well: any word from it fails the test.
said="$(XDG_RUNTIME_DIR="$tmp/runtime" systemd-analyze verify --user --man=no "$tmp/verify/vansig-player.service" 2>&1)" || {
  echo "FAIL: $said" >&2; exit 1; }
[ -z "$said" ] || { echo "FAIL: systemd-analyze verify: $said" >&2; exit 1; }

if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "SKIP: the restart test needs root (for a private /run/systemd) and Xvfb"
  exit 77
fi

echo "== a user systemd restarts a killed player"
# Xvfb picks a free display itself and writes its number.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$tmp/display")"

mkdir -p "$tmp/config/systemd/user/vansig-player.service.d" "$tmp/data"
cp "$unit" "$tmp/config/systemd/user/"
# The installed unit, with the program from this build on the demo show in a window.
cat >"$tmp/config/systemd/user/vansig-player.service.d/test.conf" <<CONF
[Service]
ExecStart=
ExecStart=$root/usr/bin/vansig-player --windowed --data $tmp/data --play $src/player/demo
Environment=DISPLAY=$DISPLAY
CONF

cat >"$tmp/inside.sh" <<'INSIDE'
set -euo pipefail
if [ ! -d /run/systemd/system ]; then
  mkdir -p /run/systemd && mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/system
fi
/lib/systemd/systemd --user --log-target=console --log-level=warning >"$TMP_DIR/systemd.log" 2>&1 &
sd=$!
trap 'systemctl --user stop vansig-player.service 2>/dev/null || true; kill $sd 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/systemd/private" ] && break; sleep 0.1; done
systemctl --user start vansig-player.service

main_pid() { systemctl --user show -p MainPID --value vansig-player.service; }
# Waits up to $1 seconds for the player's window; the seconds it took.
window_within() {
  local start=$SECONDS
  for _ in $(seq $(($1 * 10))); do
    xdotool search --onlyvisible --name '^Vantor Redavez Player$' >/dev/null 2>&1 && { echo $((SECONDS - start)); return 0; }
    sleep 0.1
  done
  return 1
}
window_within 60 >/dev/null || { echo "FAIL: the service's player showed no window" >&2; systemctl --user status vansig-player.service >&2 || true; exit 1; }
# The player turned off the X server's blanking for its session.
for _ in $(seq 50); do xset q | grep -q 'timeout:  0' && break; sleep 0.1; done
xset q | grep -q 'prefer blanking:  no' && xset q | grep -q 'timeout:  0' ||
  { echo "FAIL: the screen still blanks: $(xset q | grep -A2 'Screen Saver')" >&2; exit 1; }
first=$(main_pid)
kill -9 "$first"
killed=$(date +%s%N)
while :; do
  now=$(date +%s%N)
  pid=$(main_pid)
  state=$(systemctl --user show -p ActiveState --value vansig-player.service)
  if [ "$pid" != 0 ] && [ "$pid" != "$first" ] && [ "$state" = active ]; then break; fi
  if (( (now - killed) / 1000000 > 5000 )); then
    echo "FAIL: 5 s after the player was killed it had not started again (MainPID=$pid, $state)" >&2; exit 1
  fi
  sleep 0.05
done
echo "restarted after $(( (now - killed) / 1000000 )) ms (process $first, then $pid)"
# A restart that only crashes again would not do: the new player shows its window.
window_within 60 >/dev/null || { echo "FAIL: the restarted player showed no window" >&2; exit 1; }
[ "$(main_pid)" = "$pid" ] || { echo "FAIL: the restarted player did not stay up" >&2; exit 1; }
echo "PASS"
INSIDE
TMP_DIR="$tmp" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/config" \
  timeout 180 unshare -m bash "$tmp/inside.sh"
