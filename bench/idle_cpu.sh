#!/usr/bin/env bash
# Idle CPU of the core: four machines counting the demo simulator at speed 1, no page open, for
# 60 s (or the seconds given). Reads utime + stime of the process from /proc/<pid>/stat before and
# after the window; prints the share of one core. Linux only.
#   bash bench/idle_cpu.sh [seconds]      (uses build/bin/kvr-core, or $KVR_CORE)
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
bin=${KVR_CORE:-build/bin/kvr-core}
[ -x "$bin" ] || { echo "build first: $bin is missing" >&2; exit 1; }

dir=$(mktemp -d)
port=0
for _ in $(seq 50); do
  p=$((20000 + RANDOM % 40000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then port=$p; break; fi
done
[ "$port" != 0 ] || { echo "no free port" >&2; exit 1; }
demo='{"port":"","auto":true,"demo":true,"demoSpeed":1,"ble":false}'
printf '{"machineCount":4,"openBrowser":false,"conns":[%s,%s,%s,%s]}' "$demo" "$demo" "$demo" "$demo" \
  >"$dir/config.json"

"$bin" -dir "$dir" -port "$port" -nobrowser </dev/null >"$dir/out.log" 2>&1 &
core=$!
cleanup() { kill -INT "$core" 2>/dev/null || true; wait "$core" 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT

post() {
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf 'POST %s HTTP/1.1\r\nHost: localhost:%s\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s' \
    "$1" "$port" "${#2}" "$2" >&3
  cat <&3 >/dev/null || true
  exec 3<&-
}
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
for m in 1 2 3 4; do post /api/cmd "{\"m\":$m,\"cmd\":\"start\"}"; done

ticks() { awk '{print $14 + $15}' "/proc/$core/stat"; }
sleep 5  # settle after the start
t0=$(ticks)
s0=$(date +%s.%N)
sleep "$secs"
t1=$(ticks)
s1=$(date +%s.%N)
hz=$(getconf CLK_TCK)
awk -v d=$((t1 - t0)) -v hz="$hz" -v s0="$s0" -v s1="$s1" 'BEGIN {
  wall = s1 - s0; cpu = d / hz;
  printf "idle core, 4 demo machines at speed 1, no client: %.3f s CPU in %.1f s = %.2f %% of one core\n", cpu, wall, 100 * cpu / wall }'
