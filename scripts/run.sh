#!/usr/bin/env bash
# Builds the programs, starts the test service on the loopback interface with the
# demonstration's players, tables and pages, and runs the client against it: in a window when
# a display is there, otherwise a scripted demonstration that logs a player on and saves a
# picture of each screen it passes. The service stops when the client ends.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/deps.sh
# Only what the run needs: the programs, the resource file and the test service (the tests and
# benchmarks are scripts/test.sh's).
scripts/build.sh build --target=client --target=setup --target=vk_resources \
    --target=vk_testservice --target=vk_testgame

run=build/run
log=$(mktemp)
build/peers/vk_testservice --port=0 --players="$root/assets/demo/players.txt" \
    --tables="$root/assets/demo/tables.txt" --content="$root/assets/service" 2>"$log" &
service=$!
trap 'kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true; rm -f "$log"' EXIT
port=
for _ in $(seq 1 200); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log")
    [ -n "$port" ] && break
    kill -0 "$service" 2>/dev/null || break
    sleep 0.05
done
if [ -z "$port" ]; then
    cat "$log" >&2
    echo "run: the test service did not start" >&2
    exit 1
fi
echo "run: test service on 127.0.0.1:$port (players in assets/demo/players.txt)"

cd "$run"
# The client dials through the emulated modem; the terminal server passes its "tcp" command
# on to the service's port. The real-mode serial handler sits on interrupt 96.
export VK_PC_TCP_PORT=$port
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${VK_PC_DISPLAY:-}" != none ]; then
    echo "run: log on as ALF (password ALFPASS, already stored) with Connect; the welcome" \
        "page's close button ends the visit, and Quit on the nickname screen ends the run"
    status=0
    ./client -cvec 96 || status=$?
    exit "$status"
fi

shots=$(pwd)/demo
mkdir -p "$shots"
rm -f "$shots"/*.png
# users.ini holds passwords: the owner's alone.
install -m 600 "$root/assets/demo/users.ini" users.ini
sed "s|@SHOTS@|$shots|g" "$root/assets/demo/demo.vks" >"$shots/demo.vks"
status=0
VK_PC_DISPLAY=none VK_PC_SCRIPT="$shots/demo.vks" ./client -cvec 96 || status=$?
for png in "$shots"/*.png; do
    echo "run: screen saved: $png"
done
if [ "$status" -ne 0 ]; then
    echo "run: the scripted demonstration ended with code $status" >&2
fi
exit "$status"
