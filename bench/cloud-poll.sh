#!/usr/bin/env bash
# Screens asking "anything new?" (GET /api/v1/player/show with their own secrets and the last
# ETag, answered 304) from many connections, against nginx answering 304 for a small static file.
set -euo pipefail
source "$(dirname "$0")/cloud-common.bash"
start_cloud --threads "$(nproc)" --limit-registrations 100000
start_nginx
screens=200
conns=${CLOUD_POLL_CONNECTIONS:-128}
seconds=${CLOUD_POLL_SECONDS:-5}
rounds=${CLOUD_POLL_ROUNDS:-5}

write_poll_script "$cloud_port" "$screens" >"$work/screens.lua"
report_lua >>"$work/screens.lua"
# The baseline is nginx telling a client that its copy of a small static file is still good.
head -c 300 /dev/urandom | base64 -w0 >"$work/nginx/root/show.json"
chmod 644 "$work/nginx/root/show.json"
nginx_etag=$(curl -sI "http://127.0.0.1:$nginx_port/show.json" | tr -d '\r' | sed -n 's/^[Ee][Tt]ag: //p')
[ "$(curl -s -o /dev/null -w '%{http_code}' -H "If-None-Match: $nginx_etag" "http://127.0.0.1:$nginx_port/show.json")" = 304 ] ||
  { echo "nginx does not answer 304" >&2; exit 1; }
# nginx gets the same requests, made by the same script (each screen's key, an ETag), so that
# wrk spends as much on each side: a script that makes every request costs wrk about 15 % of
# the rate a fixed request reaches, which would be counted against the service.
{
  sed -n '/^screens = {/,/^}/p' "$work/screens.lua"
  cat <<LUA
local i = 0
request = function()
  i = i + 1
  local s = screens[(i % #screens) + 1]
  return wrk.format("GET", "/show.json", {["Authorization"] = "Bearer " .. s[1], ["If-None-Match"] = '$nginx_etag'})
end
LUA
  report_lua
} >"$work/nginx.lua"

run_wrk() { wrk -t2 -c"$conns" -d"${seconds}s" --timeout 5s "$@" | grep '^RESULT'; }
# A short warm-up, then rounds that take turns, so that load from outside falls on both sides alike.
wrk -t2 -c"$conns" -d2s -s "$work/screens.lua" "http://127.0.0.1:$cloud_port" >/dev/null
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
o_rates=(); o_p99s=(); b_rates=(); b_p99s=(); o_err=0; b_err=0; o_n=0
for round in $(seq "$rounds"); do
  read -r _ rate p99 err n <<<"$(run_wrk -s "$work/screens.lua" "http://127.0.0.1:$cloud_port")"
  o_rates+=("$rate"); o_p99s+=("$p99"); o_err=$((o_err + err)); o_n=$((o_n + n))
  read -r _ rate p99 err n <<<"$(run_wrk -s "$work/nginx.lua" "http://127.0.0.1:$nginx_port")"
  b_rates+=("$rate"); b_p99s+=("$p99"); b_err=$((b_err + err))
done
o_rate=$(printf '%s\n' "${o_rates[@]}" | median); o_p99=$(printf '%s\n' "${o_p99s[@]}" | median)
b_rate=$(printf '%s\n' "${b_rates[@]}" | median); b_p99=$(printf '%s\n' "${b_p99s[@]}" | median)
# Every one of our answers must be the 304 (wrk counts other statuses as errors).
echo "cloud-poll: ours ${o_rates[*]} req/s, p99 ${o_p99s[*]} ms ($o_err errors of $o_n); nginx ${b_rates[*]} req/s, p99 ${b_p99s[*]} ms ($b_err errors); $conns connections, $screens screens, $rounds rounds of ${seconds} s" >&2
echo "cloud-poll p99 (median of rounds): ours $o_p99 ms, nginx $b_p99 ms (goal < 20); load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after, on $(nproc) processors" >&2
# The ratio is our cost over nginx's, a request's time being 1 / rate: lower is better.
echo "cloud-poll: $o_rate req/s, baseline $b_rate req/s, ratio $(printf '%.3f' "$(echo "$b_rate / $o_rate" | bc -l)") (goal <= 1.0)"
