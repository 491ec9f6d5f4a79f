#!/usr/bin/env bash
# A fleet of CLOUD_FLEET_SCREENS simulated screens (10,000 by default) against two service processes
# on one PostgreSQL and one media folder, each screen doing what the player does (bench/cloud_fleet.cpp).
# It prints poll latency, the service's memory and CPU per screen, how long a publish to every screen
# takes until the last one has the show, and what the loss of one of the two processes did.
#
# The figure is the time from the first of the studio's publishes to the moment the last screen has
# checked every file of the new show. Every simulated screen keeps its long wait open, as the player
# does, so the baseline is what the service promises such a screen: the show within 10 s.
set -euo pipefail
source "$(dirname "$0")/cloud-common.bash"
FLEET_BIN="$BUILD/bench_cloud_fleet"
[ -x "$FLEET_BIN" ] || { echo "no $FLEET_BIN: build first (./x build)" >&2; exit 1; }
# CLOUD_FLEET_SCREENS, CLOUD_FLEET_WINDOW (seconds of steady polling measured), CLOUD_FLEET_KEEP_ALIVE=1
# (one connection kept per screen and purpose, where the player opens one for each request).
screens=${CLOUD_FLEET_SCREENS:-10000}

# Every screen holds a connection to the simulator and one to a service process (its long wait), and
# a little more while it polls: raise the soft limit to the hard one (the processes inherit it).
ulimit -n "$(ulimit -Hn)"
need=$((screens + 2000))
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt "$need" ]; then
  echo "cloud-fleet: $screens screens need about $need file descriptors in the simulator; the hard limit is $(ulimit -Hn)" >&2
  exit 1
fi
fds=$(ulimit -n)

# A throw-away PostgreSQL on a unix socket in the temp folder, run as its own user.
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
as_pg=()
if [ "$(id -u)" = 0 ]; then as_pg=(runuser -u postgres --); fi
mkdir -p "$work/pg"
[ "$(id -u)" = 0 ] && chown postgres "$work/pg" && chmod 755 "$work"
"${as_pg[@]}" "$pg_bin/initdb" -D "$work/pg/data" -A trust -U postgres >/dev/null
"${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w \
  -o "-c listen_addresses='' -c unix_socket_directories='$work/pg' -c max_connections=100" start >/dev/null
stop_pg() { "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg/data" -m immediate stop >/dev/null 2>&1 || true; }
trap 'stop_pg; cleanup' EXIT
"${as_pg[@]}" "$pg_bin/createdb" -h "$work/pg" -U postgres vansig
postmaster=$(head -1 "$work/pg/data/postmaster.pid")
conninfo="host=$work/pg user=postgres dbname=vansig"

# Two processes on that database and one media folder, as on two machines behind a load balancer.
# The limits that guard a public service against one address making many screens or workspaces
# are raised: every simulated screen and studio comes from loopback. The shortest poll interval
# (1 minute) makes a steady window of a minute show every screen polling once.
ports=(); service_pids=()
mkdir -p "$work/media"
for i in 0 1; do
  port=$(free_port)
  "$CLOUD_BIN" serve --data "$work/cloud$i" --media "$work/media" --postgres "$conninfo" --listen "127.0.0.1:$port" \
    --threads 4 --poll-minutes 1 --limit-screens 1000000 --limit-registrations 1000000 \
    --limit-new-workspaces 10000 --limit-failed-claims 100000 --claim-pause-ms 0 \
    --max-connections $((fds - 500)) 2>"$work/cloud$i.log" &
  service_pids+=($!); pids+=($!); ports+=("$port")
  wait_http "http://127.0.0.1:$port/healthz" || { cat "$work/cloud$i.log" >&2; exit 1; }
done

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
set +e
"$FLEET_BIN" --screens "$screens" --workspaces $(((screens + 999) / 1000)) --ports "${ports[0]},${ports[1]}" \
  --pids "${service_pids[0]},${service_pids[1]}" --postmaster "$postmaster" --window-seconds "${CLOUD_FLEET_WINDOW:-60}" \
  ${CLOUD_FLEET_KEEP_ALIVE:+--keep-alive} |
  tee "$work/fleet.out" | grep --line-buffered -v '^RESULT' >&2
rc=${PIPESTATUS[0]}
set -e
echo "cloud-fleet: $screens screens, descriptors $fds per process; load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after, on $(nproc) processors" >&2
if [ "$rc" != 0 ]; then
  echo "cloud-fleet: the run failed (see above); the services' last words:" >&2
  tail -n 5 "$work/cloud0.log" "$work/cloud1.log" >&2
  exit 1
fi
last=$(sed -n 's/^RESULT //p' "$work/fleet.out")
awk -v t="$last" 'BEGIN { printf "cloud-fleet: %.2f s, baseline 10 s, ratio %.3f (goal < 1)\n", t, t / 10 }'
