#!/usr/bin/env bash
# Start-up of the studio in the real program, from process start to its first drawn page: the
# welcome screen of a fresh data folder, and My shows holding 30 shows, drawn with the pictures of
# the shows in view (the pictures further down follow; the time until every one of the 30 is drawn
# is printed too). The baseline is a bare WebKitGTK window drawing an empty page, timed the same way
# in the same run. The figure is what the studio adds to the empty page's start-up.
# The studio keeps the show pictures it drew for its next start, as a user's earlier session leaves
# them; the 30 shows are also timed without them (the first start after an update, or the first
# start with these shows), when every picture in view is drawn afresh.
set -euo pipefail
ROOT="${ROOT:-$(cd "$(dirname "$0")/.." && pwd)}"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${RUNS:-7}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

baseline="$BUILD/bench_empty_page"

# 30 copies of a four-slide starter show, each with ids of its own so every picture is drawn afresh.
mkdir -p "$work/empty" "$work/thirty"
node -e '
  const fs = require("fs");
  const doc = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
  const one = JSON.stringify(doc.shows[0]);
  doc.shows = Array.from({ length: 30 }, (_, i) => {
    const show = JSON.parse(one.replace(/"id":"([^"]+)"/g, (_m, id) => `"id":"${id}_${i}"`));
    show.name = `Show ${i + 1}`;
    return show;
  });
  fs.writeFileSync(process.argv[2], JSON.stringify(doc));
' "$ROOT/bench/fixtures/one-show.json" "$work/thirty/studio.json"

studio=(VANSIG_STUDIO_CONSOLE=1 "$BUILD/vansig-studio")
node "$ROOT/bench/startup_timer.mjs" "$RUNS" "first page drawn" -- \
  base "$baseline" -- \
  welcome VANSIG_STUDIO_DATA="$work/empty" "${studio[@]}" -- \
  thirty "@also=every show picture drawn" VANSIG_STUDIO_DATA="$work/thirty" "${studio[@]}" -- \
  drawn "@forget=com.vantorsignage.studio/webview/data/localstorage" VANSIG_STUDIO_DATA="$work/thirty" "${studio[@]}" >"$work/times"
read -r _ base < <(grep '^base ' "$work/times")
read -r _ welcome < <(grep '^welcome ' "$work/times")
read -r _ thirty every < <(grep '^thirty ' "$work/times")
read -r _ drawn < <(grep '^drawn ' "$work/times")

echo "empty page ${base} ms; studio welcome ${welcome} ms (adds $((welcome - base)) ms); My shows with 30 shows ${thirty} ms (adds $((thirty - base)) ms), all 30 pictures drawn at ${every} ms; the same with no picture kept from an earlier start ${drawn} ms (adds $((drawn - base)) ms) (median of $RUNS, load average $(cut -d' ' -f1 /proc/loadavg))"
added=$((welcome > thirty ? welcome - base : thirty - base))
ratio=$(awk -v a="$((base + added))" -v b="$base" 'BEGIN { printf "%.2f", a / b }')
goal=$(awk -v b="$base" 'BEGIN { printf "%.2f", (b + 300) / b }')
echo "studio-startup: $((base + added)) ms, baseline ${base} ms, ratio ${ratio} (goal ${goal})"
