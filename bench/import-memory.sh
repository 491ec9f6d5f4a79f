#!/usr/bin/env bash
# How much the host's resident memory grows while it imports a 1 GiB file, against its resident
# memory just before the import.
set -euo pipefail
BUILD="${BUILD:?}"
work="$(mktemp -d "$BUILD/bench-import-memory.XXXXXX")"
trap 'rm -rf "$work"' EXIT

head -c 1G /dev/urandom > "$work/source.mp4"
line=$("$BUILD/bench_import" "$work/source.mp4" "$work/data" 2>/dev/null)
before=$(echo "$line" | sed -n 's/.*rss_before_kib=\([0-9]*\).*/\1/p')
peak=$(echo "$line" | sed -n 's/.*peak_kib=\([0-9]*\).*/\1/p')
calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }
growth=$(calc "($peak - $before) / 1024")
base=$(calc "$before / 1024")
printf 'import-memory: %.2f MiB, baseline %.2f MiB, ratio %.3f (goal growth < 16 MiB)\n' \
  "$growth" "$base" "$(calc "$growth / $base")"
