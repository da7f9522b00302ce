#!/bin/sh
# Runs a command on an X display of its own: with_xvfb.sh "<server arguments>" command [args...]
# Xvfb chooses a free display number itself, taking its lock file atomically, and writes the number
# once it accepts clients (-displayfd). `xvfb-run -a` instead guesses the first number without a lock
# file and starts the server after, so two suites started in the same instant can both take one
# display, and the second's program dies with the first's server.
dir=$(mktemp -d) || exit 1
server_args=$1
shift
mkfifo "$dir/display" || exit 1

server=
child=
stop() {
    [ -n "$child" ] && kill "$child" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap 'stop; exit 143' TERM INT HUP

# shellcheck disable=SC2086
Xvfb -displayfd 3 -nolisten tcp $server_args 3>"$dir/display" 2>"$dir/server.log" &
server=$!
# The read ends when Xvfb writes its number, or with nothing when it exits before it could.
read -r number <"$dir/display"
if [ -z "$number" ]; then
    echo "Xvfb did not start a display:" >&2
    cat "$dir/server.log" >&2
    server=
    stop
    exit 1
fi

DISPLAY=:$number
export DISPLAY
"$@" &
child=$!
wait "$child"
rc=$?
child=
stop
exit $rc
