#!/usr/bin/env bash
# A 40-slide show (two 100 MiB videos) sent to 10 screens on the local cloud service by the studio's
# send code, first and second time, against curl uploading the same files to the same service in one run.
set -euo pipefail
source "$(dirname "$0")/cloud-common.bash"
start_nginx
cd "${ROOT:-$(dirname "$0")/..}/studio"
out="$(NO_COLOR=1 BENCH_DAV="http://127.0.0.1:$nginx_port/dav" VANSIG_BUILD="$BUILD" TMPDIR=/var/tmp \
  npx vitest run --config e2e/cloud/measure.config.ts 2>&1)" || { printf '%s\n' "$out" >&2; exit 1; }
printf '%s\n' "$out" | grep -E '^cloud-send: (phases|first|nginx)' || true
printf '%s\n' "$out" | grep -E '^cloud-send: [0-9]' | tail -1
