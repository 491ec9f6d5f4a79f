#!/usr/bin/env bash
# From pressing send to the first frame of the new show on the player's screen, through the local
# cloud service (upload, publish, the screen's long wait, download, swap), against the same player
# taking the same 4-slide show from a folder on this machine. Two shows in a row each way: the first
# onto the waiting page, the second in place of the first. Timed from the window's own pixels.
set -euo pipefail
source "$(dirname "$0")/cloud-common.bash"
PLAYER_BIN="$BUILD/vansig-player"
[ -x "$PLAYER_BIN" ] || { echo "no $PLAYER_BIN: build first (./x build)" >&2; exit 1; }
: "${DISPLAY:?a display is needed (./x bench starts one)}"
start_cloud

key="vs_$(head -c 32 /dev/urandom | base64 | tr '+/' '-_' | tr -d '=')"
api() { curl -sf -X "$1" -H "Authorization: Bearer $key" -H 'Content-Type: application/json' \
  ${3:+--data "$3"} "http://127.0.0.1:$cloud_port$2"; }
now() { date +%s.%N; }

# Two 4-slide shows whose first slides are plain colours the window can be read for.
make_show() {  # folder version first-colour
  mkdir -p "$1"
  convert -size 1920x1080 "xc:$3" -quality 90 "$1/001-first_1s.jpg"
  for i in 2 3 4; do
    convert -size 1920x1080 "plasma:hsl($((i * 70)),60%,50%)-hsl($((i * 70 + 90)),60%,40%)" -quality 85 \
      "$1/00$i-slide_1s.jpg"
  done
  cat >"$1/settings.json" <<JSON
{"seconds": 1, "fit": "contain", "transition_ms": 300, "sound": false, "rotate_content": 0,
 "show": {"name": "Bench", "version": "$2", "by": "bench"}}
JSON
}
make_show "$work/shows/one" "20261215-000001-b001" "#2040d0"
make_show "$work/shows/two" "20261215-000002-b002" "#e0c020"

player_pid=""
stop_player() {
  if [ -n "$player_pid" ]; then kill "$player_pid" 2>/dev/null || true; wait "$player_pid" 2>/dev/null || true; fi
  player_pid=""
}
trap 'stop_player; cleanup' EXIT
start_player() {  # data-folder play-folder
  VANSIG_LOOP_CARDS_UNDER="$work" "$PLAYER_BIN" --windowed --data "$1" --play "$2" \
    --service "http://127.0.0.1:$cloud_port" >>"$work/player.log" 2>&1 &
  player_pid=$!
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --pid "$player_pid" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  echo "the player opened no window" >&2; cat "$work/player.log" >&2; exit 1
}
# Seconds from $1 until the middle of the window shows the colour "r g b" of $2.
seconds_until_colour() {
  local since=$1 want=($2) seen
  for _ in $(seq 600); do
    seen=$(import -window "$window" -depth 8 -format \
      '%[fx:int(255*p{w/2,h/2}.r)] %[fx:int(255*p{w/2,h/2}.g)] %[fx:int(255*p{w/2,h/2}.b)]' info: 2>/dev/null || true)
    if [ -n "$seen" ]; then
      read -r r g b <<<"$seen"
      if [ $(( (r - want[0]) ** 2 + (g - want[1]) ** 2 + (b - want[2]) ** 2 )) -lt 1200 ]; then
        awk -v a="$(now)" -v b="$since" 'BEGIN { printf "%.2f\n", a - b }'
        return 0
      fi
    fi
    sleep 0.05
  done
  echo "the screen never showed rgb($2); it showed rgb($seen)" >&2; cat "$work/player.log" >&2; exit 1
}
BLUE="32 64 208"
YELLOW="224 192 32"

# Baseline: the show appears whole in the folder the player watches (a rename, as a card writer does).
# (The player is given the folder as a card; it starts out empty.)
mkdir -p "$work/folder/VANTOR_SIGNAGE"
start_player "$work/data-folder" "$work/folder"
sleep 3  # up and showing its waiting page
t0=$(now); cp -r "$work/shows/one" "$work/folder/.new"
mv "$work/folder/VANTOR_SIGNAGE" "$work/folder/.empty"; mv "$work/folder/.new" "$work/folder/VANTOR_SIGNAGE"
folder1=$(seconds_until_colour "$t0" "$BLUE")
sleep 5  # the show goes round once
t0=$(now); cp -r "$work/shows/two" "$work/folder/.new"
mv "$work/folder/VANTOR_SIGNAGE" "$work/folder/.old"; mv "$work/folder/.new" "$work/folder/VANTOR_SIGNAGE"
folder2=$(seconds_until_colour "$t0" "$YELLOW")
stop_player

# The cloud: a screen joined by a connect card, then each show sent as the studio sends it:
# upload what the service lacks, then tell the screen.
json() { python3 -c "import json, sys; d = json.load(sys.stdin); print($1)"; }
screen=$(api POST /api/v1/screens '{"name": "Bench"}')
id=$(json 'd["screen"]["id"]' <<<"$screen")
mkdir -p "$work/connect/VANTOR_SIGNAGE"
json 'json.dumps({"sync_url": d["screen"]["sync_url"], "sync_minutes": 2})' <<<"$screen" \
  >"$work/connect/VANTOR_SIGNAGE/settings.json"
start_player "$work/data-cloud" "$work/connect"
for _ in $(seq 300); do
  [ "$(api GET /api/v1/screens | json 'd["screens"][0]["seen"] is not None')" = True ] && break
  sleep 0.1
done
rm -rf "$work/connect/VANTOR_SIGNAGE"
sleep 2
send() {  # show folder
  local f sha
  for f in "$1"/0*.jpg; do
    sha=$(sha256sum "$f" | cut -d' ' -f1)
    curl -sf -o /dev/null -X PUT -H "Authorization: Bearer $key" --data-binary "@$f" \
      "http://127.0.0.1:$cloud_port/api/v1/media/$sha"
  done
  api PUT "/api/v1/screens/$id/show" "$(python3 - "$1" <<'PY'
import hashlib, json, os, sys
folder = sys.argv[1]
settings = json.load(open(os.path.join(folder, "settings.json")))
files = [{"name": n, "sha256": hashlib.sha256(open(os.path.join(folder, n), "rb").read()).hexdigest(),
          "size": os.path.getsize(os.path.join(folder, n))} for n in sorted(os.listdir(folder)) if n.endswith(".jpg")]
print(json.dumps({"version": settings["show"]["version"], "name": "Bench", "files": files, "settings": settings}))
PY
)" >/dev/null
}
t0=$(now); send "$work/shows/one"
cloud1=$(seconds_until_colour "$t0" "$BLUE")
sleep 5
t0=$(now); send "$work/shows/two"
cloud2=$(seconds_until_colour "$t0" "$YELLOW")
stop_player

echo "cloud-send-to-screen: first show $cloud1 s against $folder1 s from a folder; second $cloud2 s against $folder2 s"
awk -v c="$cloud1" -v d="$cloud2" -v f="$folder1" -v g="$folder2" 'BEGIN {
  printf "cloud-send-to-screen: %.2f s, baseline %.2f s, ratio %.2f (goal 2)\n", (c + d) / 2, (f + g) / 2, (c + d) / (f + g) }'
