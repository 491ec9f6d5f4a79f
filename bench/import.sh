#!/usr/bin/env bash
# Importing a 1 GiB file (copy + SHA-256 in one pass, flushed) against cp and sha256sum of the
# same file, all from a warm page cache.
set -euo pipefail
BUILD="${BUILD:?}"
work="$(mktemp -d "$BUILD/bench-import.XXXXXX")"
trap 'rm -rf "$work"' EXIT

head -c 1G /dev/urandom > "$work/source.mp4"
cat "$work/source.mp4" > /dev/null

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }
measure() { local t0; t0=$(now); "$@" > /dev/null; calc "$(now) - $t0"; }

ours=$("$BUILD/bench_import" "$work/source.mp4" "$work/data" 2>/dev/null | sed -n 's/^seconds=\([0-9.]*\) .*/\1/p')
rm -rf "$work/data"
cp_s=$(measure cp "$work/source.mp4" "$work/copy.mp4")
rm -f "$work/copy.mp4"
sha_s=$(measure sha256sum "$work/source.mp4")
cp_sync_s=$(measure bash -c "cp '$work/source.mp4' '$work/copy.mp4' && sync '$work/copy.mp4'")
rm -f "$work/copy.mp4"

base=$(calc "$cp_s + $sha_s")
printf 'cp %.2f s, sha256sum %.2f s, cp + sync %.2f s; ratio to cp alone %.2f, to cp + sync %.2f\n' \
  "$cp_s" "$sha_s" "$cp_sync_s" "$(calc "$ours / $cp_s")" "$(calc "$ours / $cp_sync_s")"
printf 'import: %.2f s, baseline %.2f s, ratio %.2f (goal 0.75)\n' "$ours" "$base" "$(calc "$ours / $base")"
