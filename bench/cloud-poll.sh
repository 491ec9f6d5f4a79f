#!/usr/bin/env bash
# Screens asking "anything new?" (GET /api/v1/player/show with their own secrets and the last
# ETag, answered 304) from many connections, against nginx serving a small static file.
set -euo pipefail
source "$(dirname "$0")/cloud-common.bash"
start_cloud --threads "$(nproc)" --limit-registrations 100000
start_nginx
screens=200
conns=${CLOUD_POLL_CONNECTIONS:-128}
seconds=${CLOUD_POLL_SECONDS:-5}
rounds=${CLOUD_POLL_ROUNDS:-5}

# Pair the screens with a few workspaces; note each secret with its ETag.
python3 - "$cloud_port" "$screens" >"$work/screens.lua" <<'PY'
import base64, json, secrets, sys, urllib.request
port, n = int(sys.argv[1]), int(sys.argv[2])
base = f"http://127.0.0.1:{port}"
def call(method, path, body=None, key=None):
    req = urllib.request.Request(base + path, method=method, data=json.dumps(body).encode() if body is not None else None)
    req.add_header("Content-Type", "application/json")
    if key: req.add_header("Authorization", "Bearer " + key)
    with urllib.request.urlopen(req) as r:
        return json.loads(r.read()), r.headers
keys = ["vs_" + base64.urlsafe_b64encode(secrets.token_bytes(32)).rstrip(b"=").decode() for _ in range(10)]
rows = []
for i in range(n):
    reg, _ = call("POST", "/api/v1/player/register", {"device": {"width": 1920, "height": 1080}})
    call("POST", "/api/v1/screens/claim", {"code": reg["code"], "name": f"S{i}"}, key=keys[i % 10])
    _, h = call("GET", "/api/v1/player/show", key=reg["secret"])
    rows.append((reg["secret"], h["ETag"]))
print("screens = {")
for s, e in rows:
    print("  {%s, %s}," % (json.dumps(s), json.dumps(e)))
print("}")
PY
cat >>"$work/screens.lua" <<'LUA'
local i = 0
request = function()
  i = i + 1
  local s = screens[(i % #screens) + 1]
  return wrk.format("GET", "/api/v1/player/show", {["Authorization"] = "Bearer " .. s[1], ["If-None-Match"] = s[2]})
end
LUA
head -c 300 /dev/urandom | base64 -w0 >"$work/nginx/root/show.json"
chmod 644 "$work/nginx/root/show.json"
cat >"$work/report.lua" <<'LUA'
done = function(summary, latency, requests)
  local errors = summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.status + summary.errors.timeout
  io.write(string.format("RESULT %.0f %.3f %d %d\n", summary.requests / (summary.duration / 1e6),
    latency:percentile(99) / 1000, errors, summary.requests))
end
LUA
cat "$work/report.lua" >>"$work/screens.lua"

run_wrk() { wrk -t2 -c"$conns" -d"${seconds}s" --timeout 5s "$@" | grep '^RESULT'; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
# A short warm-up, then rounds that take turns, so that load from outside falls on both sides alike.
wrk -t2 -c"$conns" -d2s -s "$work/screens.lua" "http://127.0.0.1:$cloud_port" >/dev/null
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
o_rates=(); o_p99s=(); b_rates=(); b_p99s=(); o_err=0; b_err=0; o_n=0
for round in $(seq "$rounds"); do
  read -r _ rate p99 err n <<<"$(run_wrk -s "$work/screens.lua" "http://127.0.0.1:$cloud_port")"
  o_rates+=("$rate"); o_p99s+=("$p99"); o_err=$((o_err + err)); o_n=$((o_n + n))
  read -r _ rate p99 err n <<<"$(run_wrk -s "$work/report.lua" "http://127.0.0.1:$nginx_port/show.json")"
  b_rates+=("$rate"); b_p99s+=("$p99"); b_err=$((b_err + err))
done
o_rate=$(printf '%s\n' "${o_rates[@]}" | median); o_p99=$(printf '%s\n' "${o_p99s[@]}" | median)
b_rate=$(printf '%s\n' "${b_rates[@]}" | median); b_p99=$(printf '%s\n' "${b_p99s[@]}" | median)
# Every one of our answers must be the 304 (wrk counts other statuses as errors).
echo "cloud-poll: ours ${o_rates[*]} req/s, p99 ${o_p99s[*]} ms ($o_err errors of $o_n); nginx ${b_rates[*]} req/s, p99 ${b_p99s[*]} ms ($b_err errors); $conns connections, $screens screens, $rounds rounds of ${seconds} s" >&2
echo "cloud-poll p99 (median of rounds): ours $o_p99 ms, nginx $b_p99 ms (goal < 20); load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after, on $(nproc) processors" >&2
echo "cloud-poll: $o_rate req/s, baseline $b_rate req/s, ratio $(printf '%.3f' "$(echo "$o_rate / $b_rate" | bc -l)") (goal >= 0.5)"
