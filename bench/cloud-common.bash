# Shared by the cloud benchmarks: a service and an nginx on loopback ports in a temp folder.
: "${BUILD:?}"
CLOUD_BIN="$BUILD/vansig-cloud"
[ -x "$CLOUD_BIN" ] || { echo "no $CLOUD_BIN: build first (./x build)" >&2; exit 1; }
work="$(mktemp -d /var/tmp/vansig-cloud-bench-XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

wait_http() {
  for _ in $(seq 200); do curl -s -o /dev/null "$1" && return 0; sleep 0.05; done
  echo "nothing answers at $1" >&2; exit 1
}

start_cloud() {
  cloud_port=$(free_port)
  "$CLOUD_BIN" serve --data "$work/cloud" --listen "127.0.0.1:$cloud_port" "$@" 2>"$work/cloud.log" &
  pids+=($!)
  wait_http "http://127.0.0.1:$cloud_port/healthz"
}

# nginx with one worker per processor, a static root and a DAV folder that takes PUT.
start_nginx() {
  nginx_port=$(free_port)
  mkdir -p "$work/nginx/root" "$work/nginx/dav" "$work/nginx/tmp"
  # nginx's workers run as an unprivileged user: they must read the root and write the DAV folder.
  chmod 755 "$work" "$work/nginx" "$work/nginx/root"
  chmod 777 "$work/nginx/dav" "$work/nginx/tmp"
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/nginx/root;
    location /dav/ { root $work/nginx; dav_methods PUT; client_max_body_size 0; create_full_put_path on; }
  }
}
CONF
  nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -g 'daemon off;' 2>>"$work/nginx/error.log" &
  pids+=($!)
  wait_http "http://127.0.0.1:$nginx_port/"
}

# Pairs $2 screens with ten workspaces on the service at port $1 and writes a wrk script whose
# requests are those screens' "anything new?" polls with their last ETag (answered 304).
write_poll_script() {
  python3 - "$1" "$2" <<'PY'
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
  cat <<'LUA'
local i = 0
request = function()
  i = i + 1
  local s = screens[(i % #screens) + 1]
  return wrk.format("GET", "/api/v1/player/show", {["Authorization"] = "Bearer " .. s[1], ["If-None-Match"] = s[2]})
end
LUA
}

# wrk's summary as one line: RESULT rate p99_ms errors requests (every answer but 2xx/3xx is an error).
report_lua() {
  cat <<'LUA'
done = function(summary, latency, requests)
  local errors = summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.status + summary.errors.timeout
  io.write(string.format("RESULT %.0f %.3f %d %d\n", summary.requests / (summary.duration / 1e6),
    latency:percentile(99) / 1000, errors, summary.requests))
end
LUA
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
