#!/usr/bin/env bash
# A 200 MiB upload to the service (hashed while it arrives, written, synced, renamed, recorded)
# against curl PUT of the same bytes to nginx's DAV followed by sha256sum of the stored copy.
set -euo pipefail
source "$(dirname "$0")/cloud-common.bash"
start_cloud --limit-file-bytes $((1 << 30)) --limit-bytes $((8 << 30))
start_nginx
file="$work/upload.bin"
head -c $((200 * 1024 * 1024)) /dev/urandom >"$file"
sum=$(sha256sum "$file" | cut -d' ' -f1)
cat "$file" >/dev/null  # both sides read from a warm cache

ms_of() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null; t1=$(date +%s%N); echo "scale=1; ($t1 - $t0) / 1000000" | bc; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
ours_once() {
  # A new workspace each time, so the service cannot answer "already here".
  local key="vs_$(head -c 32 /dev/urandom | base64 -w0 | tr '+/' '-_' | tr -d '=')"
  local code
  code=$(curl -s -o /dev/null -w '%{http_code}' -T "$file" -H "Authorization: Bearer $key" \
    "http://127.0.0.1:$cloud_port/api/v1/media/$sum")
  [ "$code" = 201 ] || { echo "upload answered $code" >&2; exit 1; }
}
base_once() {
  rm -f "$work/nginx/dav/upload.bin"
  curl -s -f -o /dev/null -T "$file" "http://127.0.0.1:$nginx_port/dav/upload.bin"
  sha256sum "$work/nginx/dav/upload.bin" >/dev/null
}
ours=(); base=()
for round in 1 2 3; do
  ours+=("$(ms_of ours_once)")
  base+=("$(ms_of base_once)")
done
o=$(printf '%s\n' "${ours[@]}" | median)
b=$(printf '%s\n' "${base[@]}" | median)
echo "cloud-upload: ours ${ours[*]} ms; baseline ${base[*]} ms" >&2
echo "cloud-upload: $o ms, baseline $b ms, ratio $(printf "%.3f" "$(echo "$o / $b" | bc -l)") (goal 1.3)"
