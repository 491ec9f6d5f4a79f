#!/usr/bin/env bash
# The object-store tests (test_s3.py) against a real S3-compatible server: OpenStack Swift from
# Debian's packages (swift-proxy with its s3api, one account/container/object server each on a
# one-device ring in a throw-away folder, tempauth users), all on 127.0.0.1.
#   VANSIG_CLOUD_BIN=build/vansig-cloud cloud/tests/run_real_s3.sh [unittest names...]
# Needs: swift swift-proxy swift-account swift-container swift-object memcached (s3api keeps its
# sign-ins there).
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
: "${VANSIG_CLOUD_BIN:?give the service binary in VANSIG_CLOUD_BIN}"
D="$(mktemp -d /tmp/vansig-swift-XXXXXX)"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$D"
}
trap cleanup EXIT

# Ports below the range the system hands out for outgoing connections, so none is taken meanwhile.
port() {
  python3 -c '
import random, socket
while True:
    p = random.randint(20000, 32000)
    try:
        socket.create_server(("127.0.0.1", p)).close()
        print(p)
        break
    except OSError:
        pass'
}
# Writes the servers' settings and starts them; fails when one does not come up (a port taken meanwhile).
start_swift() {
PROXY=$(port) ACCOUNT=$(port) CONTAINER=$(port) OBJECT=$(port) MEMCACHE=$(port)
mkdir -p "$D/etc" "$D/srv/d1" "$D/log"
ME="$(id -un)"  # the servers run as whoever runs the tests (Swift would switch to its own user)
cat >"$D/etc/swift.conf" <<EOF
[swift-hash]
swift_hash_path_suffix = vansig-test-$RANDOM
swift_hash_path_prefix = vansig-test-$RANDOM
[storage-policy:0]
name = only
default = yes
EOF

started=$(date +%s.%N)
for ring in account:$ACCOUNT container:$CONTAINER object:$OBJECT; do
  name=${ring%%:*} p=${ring##*:}
  swift-ring-builder "$D/etc/$name.builder" create 2 1 1 >/dev/null
  swift-ring-builder "$D/etc/$name.builder" add "r1z1-127.0.0.1:$p/d1" 100 >/dev/null
  swift-ring-builder "$D/etc/$name.builder" rebalance >/dev/null || true
  cat >"$D/etc/$name-server.conf" <<EOF
[DEFAULT]
bind_ip = 127.0.0.1
bind_port = $p
user = $ME
devices = $D/srv
mount_check = false
swift_dir = $D/etc
workers = 0
bind_timeout = 3
log_name = $name
[pipeline:main]
pipeline = $name-server
[app:$name-server]
use = egg:swift#$name
EOF
done
cat >"$D/etc/proxy-server.conf" <<EOF
[DEFAULT]
bind_ip = 127.0.0.1
bind_port = $PROXY
user = $ME
swift_dir = $D/etc
workers = 0
[pipeline:main]
pipeline = catch_errors gatekeeper proxy-logging cache listing_formats s3api tempauth copy proxy-logging proxy-server
[app:proxy-server]
use = egg:swift#proxy
account_autocreate = true
# One device each: a server still starting on a loaded machine must not be shut out for a minute.
conn_timeout = 5
error_suppression_limit = 1000000
[filter:catch_errors]
use = egg:swift#catch_errors
[filter:gatekeeper]
use = egg:swift#gatekeeper
[filter:proxy-logging]
use = egg:swift#proxy_logging
[filter:cache]
use = egg:swift#memcache
memcache_servers = 127.0.0.1:$MEMCACHE
[filter:listing_formats]
use = egg:swift#listing_formats
[filter:s3api]
use = egg:swift#s3api
location = us-east-1
[filter:tempauth]
use = egg:swift#tempauth
user_vansig_tester = tester-secret-$RANDOM$RANDOM .admin
[filter:copy]
use = egg:swift#copy
EOF
memcached -l 127.0.0.1 -p "$MEMCACHE" -U 0 -m 16 -u "$ME" >"$D/log/memcached.txt" 2>&1 &
PIDS+=($!)
for name in account container object; do
  "swift-$name-server" "$D/etc/$name-server.conf" >"$D/log/$name.txt" 2>&1 &
  PIDS+=($!)
done
# The proxy starts once its servers listen, so its first requests do not count against them.
python3 - "$ACCOUNT" "$CONTAINER" "$OBJECT" <<'PY' || return 1
import socket, sys, time
deadline = time.time() + 60
for port in map(int, sys.argv[1:]):
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), 1).close()
            break
        except OSError:
            if time.time() > deadline:
                raise SystemExit(f"a Swift server did not listen on port {port} within 60 s")
            time.sleep(0.1)
PY
swift-proxy-server "$D/etc/proxy-server.conf" >"$D/log/proxy.txt" 2>&1 &
PIDS+=($!)
}

for attempt in 1 2 3; do
  start_swift && break
  echo "Swift did not start (attempt $attempt):" >&2
  tail -n 30 "$D"/log/*.txt >&2 || true
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  PIDS=()
  rm -rf "${D:?}"/*
  [ "$attempt" = 3 ] && exit 1
done
export VANSIG_S3_ENDPOINT="http://127.0.0.1:$PROXY" VANSIG_S3_BUCKET=vansig-test
export AWS_ACCESS_KEY_ID="vansig:tester"
AWS_SECRET_ACCESS_KEY="$(sed -n 's/^user_vansig_tester = \([^ ]*\) .*/\1/p' "$D/etc/proxy-server.conf")"
export AWS_SECRET_ACCESS_KEY
cd "$HERE"
# The bucket, made once the proxy answers.
python3 - <<'PY' || { tail -n 30 "$D"/log/*.txt; exit 1; }
import time
from s3_harness import Bucket
deadline = time.time() + 120
while True:
    try:
        status, body = Bucket().send("PUT")
        if status != 503 or time.time() > deadline:  # 503 while its servers come up
            break
    except OSError:
        if time.time() > deadline:
            raise
    time.sleep(0.1)
assert status in (200, 409), (status, body)
PY
echo "Swift with s3api answered after $(python3 -c "import time; print(round(time.time() - $started, 1))") s" >&2
PYTHONDONTWRITEBYTECODE=1 python3 -m unittest -v "${@:-test_s3}"
