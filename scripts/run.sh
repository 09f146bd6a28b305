#!/usr/bin/env bash
# run.sh [--player=NICKNAME | --service]: builds the programs and runs a player's client
# against the test service on the loopback interface, with the demonstration's players, tables
# and pages: in a window when a display is there, otherwise a scripted demonstration that logs
# a player on and saves a picture of each screen it passes.
#
# The first run starts the service; every run started while it is up joins it, so several
# players meet on one service. The service stays up until the last client on it has ended (or
# the run that started it is stopped: Ctrl-C, or a SIGINT or SIGTERM to it alone).
#
#   (no option)         the first player's client in build/run/ (ALF, password stored)
#   --player=NICKNAME   a further player's client in a run folder of its own, build/run-NICKNAME/
#   --service           the service alone, until Ctrl-C or a signal
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

player=
service_only=
for arg in "$@"; do
    case $arg in
    --player=?*) player=${arg#--player=} ;;
    --service) service_only=1 ;;
    *)
        echo "usage: scripts/run.sh [--player=NICKNAME | --service]" >&2
        exit 2
        ;;
    esac
done
if [ -n "$player" ] && [ -n "$service_only" ]; then
    echo "run: --player and --service go one at a time" >&2
    exit 2
fi
# A nickname names a folder: letters, digits and the few marks a nickname may hold.
if [ -n "$player" ] && ! [[ $player =~ ^[A-Za-z0-9_-]{1,20}$ ]]; then
    echo "run: --player=$player: a nickname of 1 to 20 letters, digits, _ or -" >&2
    exit 2
fi

scripts/deps.sh
# Only what the run needs: the programs, the resource file, the test service and the stand-in
# game (the tests and benchmarks are scripts/test.sh's).
scripts/build.sh build --target=client --target=setup --target=vk_resources \
    --target=vk_testservice --target=vk_testgame

state=$root/build/demo-service
mkdir -p "$state"
# Held shared by every client on the service while it runs; the run that started the service
# takes it whole before stopping it, so it waits for the last of them.
exec 9>"$state/players.lock"
# Held while one run looks for the service, starts it, or stops it: a run that joins has read
# the port and taken its share before the service can go.
exec 8>"$state/start.lock"

service=
log=$state/service.log
stop_service() {
    [ -n "$service" ] || return 0
    # A second Ctrl-C must not leave the service running half stopped.
    trap '' INT TERM HUP
    # The share first: a joiner holding the start lock may be waiting for it.
    flock -u 9
    flock 8
    if kill "$service" 2>/dev/null; then
        wait "$service" 2>/dev/null || true
        echo "run: stopped the test service${port:+ on 127.0.0.1:$port}"
    else
        wait "$service" 2>/dev/null || true
        echo "run: the test service${port:+ on 127.0.0.1:$port} had ended (its log: $log)" >&2
    fi
    rm -f "$state/port" "$state/pid"
    service=
    flock -u 8
}
# What the run waits on (its client, or the wait for the last player): a job of its own,
# waited for by the shell's wait, so that a signal to the run alone (a kill's, a service
# manager's) is taken at once, not when the job ends; stopped with the run, the client as
# Ctrl-C stops it, hanging up first (a game it runs gets the interrupt too, and the client ends
# once the game has).
job_signal=
stop_job() {
    [ -n "$job_signal" ] || return 0
    # Every job but the service, not only the one whose id was taken: a signal that comes
    # between a job's start and the taking of its id would leave that one running.
    local pid
    for pid in $(jobs -p); do
        [ "$pid" = "$service" ] && continue
        kill "-$job_signal" "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
# run_job SIGNAL COMMAND...: runs the command, which the signal stops when the run is stopped,
# and returns its status.
run_job() {
    job_signal=$1
    shift
    # A job's standard input is the run's, as a command's in the foreground is.
    "$@" <&0 8>&- &
    local status=0
    wait "$!" || status=$?
    return "$status"
}
on_signal() {
    trap '' INT TERM HUP
    stop_job
    exit "$1"
}
trap stop_service EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM
# Its terminal gone: stopped as by SIGTERM, so that its client hangs up and its service goes.
trap 'on_signal 129' HUP

# The service another run started, when it is still there.
running_port() {
    local pid
    pid=$(cat "$state/pid" 2>/dev/null) || return 1
    [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = vk_testservice ] || return 1
    cat "$state/port" 2>/dev/null
}

# A file read whole or not at all by the clients and runs that look at it.
write_state() {
    echo "$2" >"$state/$1.new"
    mv -f "$state/$1.new" "$state/$1"
}

flock 8
port=$(running_port) || port=
if [ -n "$port" ]; then
    echo "run: joining the test service on 127.0.0.1:$port"
else
    # There before the service opens it, for the first look below.
    : >"$log"
    build/peers/vk_testservice --port=0 --players="$root/assets/demo/players.txt" \
        --tables="$root/assets/demo/tables.txt" --content="$root/assets/service" 2>"$log" 9>&- 8>&- &
    service=$!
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
    write_state pid "$service"
    write_state port "$port"
    echo "run: test service on 127.0.0.1:$port (players in assets/demo/players.txt)"
fi
flock -s 9
flock -u 8

# The run that started the service stops it once every client on it has ended. It looks under
# the start lock, so no run is between reading the port and taking its share when it does.
wait_for_players() {
    [ -n "$service" ] || return 0
    flock -u 9
    local told=
    while :; do
        flock 8
        if flock -n -x 9; then
            stop_service
            return 0
        fi
        flock -u 8
        if [ -z "$told" ]; then
            echo "run: the test service stays up for the players still on it (Ctrl-C stops it)"
            told=1
        fi
        # Until the last of them has gone; then look again under the start lock.
        run_job TERM flock -x 9
        flock -u 9
    done
}

if [ -n "$service_only" ]; then
    if [ -z "$service" ]; then
        echo "run: the test service is already up, started by another run" >&2
        exit 1
    fi
    echo "run: start each player's client with scripts/run.sh --player=NICKNAME;" \
        "Ctrl-C stops the service"
    wait "$service"
    exit 0
fi

# new_users NICKNAME FILE: a users.ini naming the nickname the default, its password asked for
# on the password screen. users.ini holds passwords: the owner's alone.
new_users() {
    (umask 077 && printf '[default]\n  nickname=%s\n[users]\n  %s=\n' "$1" "$1" >"$2")
}

run=build/run
nickname=${player:-DORA}
if [ -n "$player" ]; then
    # A run folder of the player's own: the program and its resources from build/run, the
    # sample settings the first time (kept after that, as setup and the Setup screen leave
    # them), and games of its own, in whose folders the stand-in game writes what it was given.
    own=build/run-$player
    mkdir -p "$own"
    for f in client vornakel.res vornakel.pal help; do
        ln -sfn "../run/$f" "$own/$f"
    done
    for f in vornakel.ini game.dat modem.dat; do
        [ -e "$own/$f" ] || cp "$root/assets/run/$f" "$own/$f"
    done
    if [ ! -e "$own/users.ini" ]; then
        new_users "$player" "$own/users.ini"
    fi
    if [ ! -e "$own/games" ]; then
        # His games are made once, from the game programs of build/run/games alone (not what a
        # game wrote there on another player's run), and kept after that as he leaves them.
        # Made aside and moved in whole, so that a run stopped half way makes them again.
        rm -rf "$own/games.new"
        mkdir -p "$own/games.new/games"
        (cd "$run" && find games -type f -perm -u+x \
            -exec cp --parents -p -t "$root/$own/games.new" {} +)
        mv "$own/games.new/games" "$own/games"
        rmdir "$own/games.new"
    fi
    run=$own
fi

cd "$run"
# The client dials through the emulated modem; the terminal server passes its "tcp" command
# on to the port the service's file names at that call, so a client still running finds a
# service started again since. The real-mode serial handler sits on interrupt 96.
export VK_PC_TCP_PORT_FILE=$state/port
# The demonstration's password for the nickname, when he is one of its players.
password=$(sed -n "s/^$nickname,\([^,]*\).*/\1/Ip" "$root/assets/demo/players.txt" | head -n 1)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${VK_PC_DISPLAY:-}" != none ]; then
    if [ -n "$player" ]; then
        asked=${password:+its password, $password}
        echo "run: log on as $player with Connect (the password screen asks for" \
            "${asked:-the password $player registered with}); the welcome page's Leave button" \
            "ends the visit, and Quit on the nickname screen ends the run"
    else
        echo "run: log on as ALF (password ALFPASS, already stored) with Connect; the welcome" \
            "page's Leave button ends the visit, and Quit on the nickname screen ends the run"
    fi
    status=0
    run_job INT ./client -cvec 96 || status=$?
    wait_for_players
    exit "$status"
fi

# The scripted demonstration logs the player on (DORA in build/run) with the password of the
# demonstration's players.
if [ -z "$password" ]; then
    echo "run: $nickname is none of the demonstration's players (assets/demo/players.txt):" \
        "without a display there is no one to type the password" >&2
    exit 2
fi
# The demonstration runs in a folder of its own, the player's demo/, where its pictures go:
# with his program, resources, help and games and a copy of his settings, but a users.ini of
# its own, made again at every run, so that what its Connect saves there (the nickname it
# logs on as, made the default) leaves the player's own folder as it was.
shots=$(pwd)/demo
rm -rf "$shots"
mkdir -p "$shots"
for f in client vornakel.res vornakel.pal help games; do
    ln -sfn "../$f" "$shots/$f"
done
for f in vornakel.ini game.dat modem.dat; do
    [ ! -e "$f" ] || cp "$f" "$shots/$f"
done
# ALF's run logs DORA on beside ALF's stored password, as the samples first made his folder;
# a further player's naming him the default with no password stored, as his own is first made.
if [ -z "$player" ]; then
    install -m 600 "$root/assets/demo/users.ini" "$shots/users.ini"
else
    new_users "$player" "$shots/users.ini"
fi
lower() { printf '%s' "$1" | tr '[:upper:]' '[:lower:]'; }
sed -e "s|@SHOTS@|$shots|g" -e "s|@NICKNAME@|$(lower "$nickname")|g" \
    -e "s|@PASSWORD@|$(lower "$password")|g" "$root/assets/demo/demo.vks" >"$shots/demo.vks"
cd "$shots"
status=0
run_job INT env VK_PC_DISPLAY=none VK_PC_SCRIPT="$shots/demo.vks" ./client -cvec 96 ||
    status=$?
for png in "$shots"/*.png; do
    [ -e "$png" ] || continue
    echo "run: screen saved: $png"
done
if [ "$status" -ne 0 ]; then
    echo "run: the scripted demonstration ended with code $status" >&2
fi
wait_for_players
exit "$status"
