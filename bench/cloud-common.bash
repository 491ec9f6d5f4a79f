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
