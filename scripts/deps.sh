#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail
packages=(
    g++ clang libclang-rt-14-dev cmake ninja-build make
    libgtest-dev libgmock-dev libbenchmark-dev
    libsdl2-dev libpng-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
    clang-format ccache lld
    xvfb libx11-dev libxtst-dev
    iproute2
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "deps: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    # Another install may hold the package manager (a fresh machine's own updates in its first
    # minutes, or a second of these scripts started beside this one): wait for it, this long in
    # all, whichever locks are held in turn.
    lock_wait=600
    deadline=$((SECONDS + lock_wait))
    lists_lock=/var/lib/apt/lists/lock
    frontend_lock=/var/lib/dpkg/lock-frontend
    # The seconds left of the whole wait.
    left() {
        local s=$((deadline - SECONDS))
        echo $((s > 0 ? s : 0))
    }
    # wait_for_lock FILE WHAT: blocks until nobody holds the package manager's lock FILE, at
    # most the seconds left, saying first who holds it and what waits for it; exits 100, as
    # apt does, when the time ran out. (apt's locks are fcntl locks, which flock(1) does not
    # see.)
    wait_for_lock() {
        $sudo perl -MFcntl -MPOSIX -e '
            my ($file, $seconds, $what) = @ARGV;
            open(my $fh, "<", $file) or exit 0;
            # struct flock as Linux lays it out on 64-bit machines
            my $lock = pack("ssx4qqix4", F_RDLCK, 0, 0, 0, 0);
            my $probe = $lock;
            fcntl($fh, F_GETLK, $probe) or exit 0;
            my ($type, undef, undef, undef, $pid) = unpack("ssx4qqix4", $probe);
            exit 0 if $type == F_UNLCK;
            my $name = "";
            if (open(my $comm, "<", "/proc/$pid/comm")) { $name = <$comm>; chomp $name; }
            # Said before the wait, wherever the output goes (a log is no terminal).
            $| = 1;
            print "deps: $file is held by process $pid ($name): waiting up to $seconds s",
                " for it to finish before $what\n";
            # The alarm ends the wait (no restart of the call); none is left at 0 seconds.
            if ($seconds > 0) {
                POSIX::sigaction(POSIX::SIGALRM, POSIX::SigAction->new(sub {}));
                alarm $seconds;
                fcntl($fh, F_SETLKW, $lock) and exit 0;
            }
            print STDERR "deps: $file still held: giving up\n";
            exit 100;' "$1" "$(left)" "$2"
    }
    # apt-get update does not wait for the lists' lock itself.
    while :; do
        wait_for_lock "$lists_lock" "updating the package lists"
        status=0
        errors=$($sudo apt-get update -qq 2>&1 >/dev/null) || status=$?
        if [ "$status" -ne 0 ] && [[ $errors == *"Could not get lock"* ]] &&
            [ "$(left)" -gt 0 ]; then
            continue # another took it between: wait for that one too
        fi
        [ -z "$errors" ] || echo "$errors" >&2
        [ "$status" -eq 0 ] || exit "$status"
        break
    done
    wait_for_lock "$frontend_lock" "installing"
    # apt-get install waits for its lock too, should another take it between.
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout="$(left)" install \
        -y -qq "${missing[@]}" >/dev/null
fi
