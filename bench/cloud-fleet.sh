#!/usr/bin/env bash
# A fleet of CLOUD_FLEET_SCREENS simulated screens (10,000 by default) against two service processes
# on one PostgreSQL and one media folder, each screen doing what the player does (bench/cloud_fleet.cpp).
# It prints poll latency, the service's memory and CPU per screen, how long a publish to every screen
# takes until the last one has the show, and what the loss of one of the two processes did.
#
# The figure is the time from the first of the studio's publishes to the moment the last screen has
# checked every file of the new show. Every simulated screen keeps its long wait open, as the player
# does, so the baseline is what the service promises such a screen: the show within 10 s.
#
# Each screen holds two connections while a show goes out (its long wait, already sent again, and
# its poll), so one process with the container's 20,000 descriptors holds at most some 9,000
# screens: the fleet is played by P simulators against max(2, P) service processes, each simulator
# with its share of the screens spread over every process (P from the descriptors, or
# CLOUD_FLEET_PROCESSES). The simulators meet before the steady window, the publish and the loss of
# a process, and start each together. 100,000 screens are run by hand: that takes some 4 GB and
# minutes, and leaves out the loss of a process.
set -euo pipefail
source "$(dirname "$0")/cloud-common.bash"
FLEET_BIN="$BUILD/bench_cloud_fleet"
[ -x "$FLEET_BIN" ] || { echo "no $FLEET_BIN: build first (./x build)" >&2; exit 1; }
# CLOUD_FLEET_SCREENS, CLOUD_FLEET_WINDOW (seconds of steady polling measured), CLOUD_FLEET_KEEP_ALIVE=1
# (one connection kept per screen and purpose, where the player opens one for each request),
# CLOUD_FLEET_THREADS (each simulator's threads for the screens, 4 by default: one thread could not
# keep up with 10,000 screens woken at once, and the publish would measure the simulator),
# CLOUD_FLEET_PROCESSES (simulators and service processes, see above), CLOUD_FLEET_SWITCH_ON (screens
# switched on a second in all, 10,000 by default).
screens=${CLOUD_FLEET_SCREENS:-10000}

# Raise the soft limit to the hard one (the processes inherit it).
ulimit -n "$(ulimit -Hn)"
fds=$(ulimit -n)
[ "$fds" = unlimited ] && fds=1000000
sims=${CLOUD_FLEET_PROCESSES:-$(((2 * screens + 2000 + fds - 1) / fds))}
services=$((sims < 2 ? 2 : sims))
per_sim=$(((screens + sims - 1) / sims))
need=$((2 * per_sim + 2000))
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt "$need" ]; then
  echo "cloud-fleet: $per_sim screens need about $need file descriptors in a simulator; the hard limit is $(ulimit -Hn)" \
       "(set CLOUD_FLEET_PROCESSES to share them out)" >&2
  exit 1
fi

# A throw-away PostgreSQL on a unix socket in the temp folder, run as its own user. Each service
# process holds a connection per blocking thread, one for the change feed and one for tidying.
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
as_pg=()
if [ "$(id -u)" = 0 ]; then as_pg=(runuser -u postgres --); fi
mkdir -p "$work/pg"
[ "$(id -u)" = 0 ] && chown postgres "$work/pg" && chmod 755 "$work"
"${as_pg[@]}" "$pg_bin/initdb" -D "$work/pg/data" -A trust -U postgres >/dev/null
"${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w \
  -o "-c listen_addresses='' -c unix_socket_directories='$work/pg' -c max_connections=$((40 + 12 * services))" \
  start >/dev/null
stop_pg() { "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg/data" -m immediate stop >/dev/null 2>&1 || true; }
trap 'stop_pg; cleanup' EXIT
"${as_pg[@]}" "$pg_bin/createdb" -h "$work/pg" -U postgres vansig
postmaster=$(head -1 "$work/pg/data/postmaster.pid")
conninfo="host=$work/pg user=postgres dbname=vansig"

# The processes share that database and one media folder, as on machines behind a load balancer.
# The limits that guard a public service against one address making many screens or workspaces
# are raised: every simulated screen and studio comes from loopback. The shortest poll interval
# (1 minute) makes a steady window of a minute show every screen polling once.
ports=(); service_pids=()
mkdir -p "$work/media"
for ((i = 0; i < services; i++)); do
  port=$(free_port)
  "$CLOUD_BIN" serve --data "$work/cloud$i" --media "$work/media" --postgres "$conninfo" --listen "127.0.0.1:$port" \
    --threads 4 --poll-minutes 1 --limit-screens 1000000 --limit-registrations 1000000 \
    --limit-new-workspaces 10000 --limit-failed-claims 100000 --claim-pause-ms 0 \
    --max-connections $((fds - 500)) 2>"$work/cloud$i.log" &
  service_pids+=($!); pids+=($!); ports+=("$port")
  wait_http "http://127.0.0.1:$port/healthz" || { cat "$work/cloud$i.log" >&2; exit 1; }
done
join_by_comma() { local IFS=,; echo "$*"; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
sim_pids=()
mkdir -p "$work/barrier"
for ((k = 0; k < sims; k++)); do : >"$work/fleet$k.out"; done
for ((k = 0; k < sims; k++)); do
  extra=()
  if ((sims > 1)); then
    extra=(--peers "$sims" --barrier "$work/barrier" --index-base $((k * per_sim)) --fleet-screens "$screens"
           --pair-seconds 1200 --screens-per-second $((${CLOUD_FLEET_SWITCH_ON:-10000} / sims))
           --claimers $(((32 + sims - 1) / sims)))
    if ((screens > 20000)); then extra+=(--no-kill); fi
    if ((k > 0)); then extra+=(--no-measure); fi
  fi
  "$FLEET_BIN" --screens "$per_sim" --workspaces $(((per_sim + 999) / 1000)) --ports "$(join_by_comma "${ports[@]}")" \
    --pids "$(join_by_comma "${service_pids[@]}")" --postmaster "$postmaster" --window-seconds "${CLOUD_FLEET_WINDOW:-60}" \
    --threads "${CLOUD_FLEET_THREADS:-4}" ${CLOUD_FLEET_KEEP_ALIVE:+--keep-alive} "${extra[@]}" \
    >"$work/fleet$k.out" 2>&1 &
  sim_pids+=($!); pids+=($!)
done
# Shown as it comes: the first simulator's figures (with one simulator, all of them).
tail -f "$work/fleet0.out" --pid "${sim_pids[0]}" | grep --line-buffered -v '^RESULT' >&2 &
# A shared machine: the run stops rather than take the memory others need.
(while sleep 5; do
   avail=$(awk '/MemAvailable/ { print int($2 / 1024) }' /proc/meminfo)
   if ((avail < 6144)); then
     echo "cloud-fleet: stopped, only $avail MB of memory left on the machine" >&2
     kill "${sim_pids[@]}" 2>/dev/null
     exit
   fi
 done) &
watchdog=$!
rc=0
for p in "${sim_pids[@]}"; do wait "$p" || rc=1; done
kill "$watchdog" 2>/dev/null || true
sleep 0.5
if ((sims > 1)); then
  for ((k = 1; k < sims; k++)); do sed "s/^/[simulator $k] /" "$work/fleet$k.out" | grep -v '^\[simulator [0-9]*\] RESULT' >&2; done
fi
# What the services warned of (connections closed to make room, a change feed lost, and the like).
warned=$(cat "$work"/cloud*.log | grep -E '"level":"(warn|error)"' | grep -o '"event":"[a-z_]*"' | sed 's/"event":"//; s/"//' |
         sort | uniq -c | awk '{ printf "%s%s %s", sep, $1, $2; sep = ", " }')
echo "cloud-fleet: the services warned of: ${warned:-nothing}" >&2
cat "$work"/cloud*.log | grep '"level":"error"' | grep -o '"what":"[^"]*"' | sort | uniq -c | sort -rn | head -3 |
  sed 's/^/cloud-fleet: the services failed: /' >&2 || true
echo "cloud-fleet: $screens screens ($sims simulators, $services service processes), descriptors $fds per process;" \
     "load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after, on $(nproc) processors" >&2
if [ "$rc" != 0 ]; then
  echo "cloud-fleet: the run failed (see above); the services' last words:" >&2
  for ((i = 0; i < services; i++)); do tail -n 5 "$work/cloud$i.log" >&2; done
  exit 1
fi
# The last screen of the whole fleet: the simulators started their publish at one moment.
last=$(cat "$work"/fleet*.out | sed -n 's/^RESULT //p' | sort -g | tail -1)
awk -v t="$last" 'BEGIN { printf "cloud-fleet: %.2f s, baseline 10 s, ratio %.3f (goal < 1)\n", t, t / 10 }'
