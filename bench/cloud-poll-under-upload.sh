#!/usr/bin/env bash
# Screens' "anything new?" polls at a steady pace: their p99 latency while three studios each
# upload a 300 MiB video (hashed, written, synced, recorded), against the p99 of the same polls
# with no upload, in turns.
set -euo pipefail
source "$(dirname "$0")/cloud-common.bash"
start_cloud --threads "$(nproc)" --limit-registrations 100000 --limit-new-workspaces 100000 --limit-file-bytes $((1 << 30)) --limit-bytes $((8 << 30))
screens=200
conns=${CLOUD_POLL_CONNECTIONS:-32}
pause_ms=${CLOUD_POLL_PAUSE_MS:-20}  # each connection waits this long between polls
seconds=${CLOUD_POLL_SECONDS:-6}
rounds=${CLOUD_POLL_ROUNDS:-3}
uploads=3

write_poll_script "$cloud_port" "$screens" >"$work/screens.lua"
report_lua >>"$work/screens.lua"
echo "delay = function() return $pause_ms end" >>"$work/screens.lua"
file="$work/video.bin"
head -c $((300 * 1024 * 1024)) /dev/urandom >"$file"
sum=$(sha256sum "$file" | cut -d' ' -f1)

# One studio sending the video again and again (a new workspace each time, so the service cannot
# answer "already here") until told to stop.
uploader() {
  while [ ! -e "$work/stop" ]; do
    local key="vs_$(head -c 32 /dev/urandom | base64 -w0 | tr '+/' '-_' | tr -d '=')"
    local code
    code=$(curl -s -o /dev/null -w '%{http_code}' -T "$file" -H "Authorization: Bearer $key" \
      "http://127.0.0.1:$cloud_port/api/v1/media/$sum")
    [ "$code" = 201 ] || { echo "upload answered $code" >&2; return 1; }
    echo x >>"$work/uploaded"
  done
}
run_wrk() { wrk -t1 -c"$conns" -d"${seconds}s" --timeout 10s -s "$work/screens.lua" "http://127.0.0.1:$cloud_port" | grep '^RESULT'; }

wrk -t1 -c"$conns" -d2s -s "$work/screens.lua" "http://127.0.0.1:$cloud_port" >/dev/null
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
quiet=(); busy=(); errors=0; polls=0
: >"$work/uploaded"
for round in $(seq "$rounds"); do
  read -r _ _ p99 err n <<<"$(run_wrk)"
  quiet+=("$p99"); errors=$((errors + err)); polls=$((polls + n))
  rm -f "$work/stop"
  up=()
  for _ in $(seq "$uploads"); do uploader & up+=($!); done
  # The polls start once the uploads are under way.
  for _ in $(seq 200); do
    [ "$(find "$work/cloud/media/tmp" -type f | wc -l)" -ge "$uploads" ] && break
    sleep 0.05
  done
  read -r _ _ p99 err n <<<"$(run_wrk)"
  busy+=("$p99"); errors=$((errors + err)); polls=$((polls + n))
  touch "$work/stop"
  for p in "${up[@]}"; do wait "$p"; done
done
q=$(printf '%s\n' "${quiet[@]}" | median)
b=$(printf '%s\n' "${busy[@]}" | median)
echo "cloud-poll-under-upload: p99 with no upload ${quiet[*]} ms, during $uploads uploads ${busy[*]} ms; $(wc -l <"$work/uploaded") uploads of 300 MiB done; $errors errors of $polls polls; $conns connections each polling every $pause_ms ms; load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after, on $(nproc) processors" >&2
echo "cloud-poll-under-upload: $b ms, baseline $q ms, ratio $(printf '%.3f' "$(echo "$b / $q" | bc -l)") (goal <= 2)"
