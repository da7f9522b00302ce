#!/bin/sh
# Runs a test program inside a user and mount namespace of its own (no root needed where the
# kernel allows unprivileged user namespaces) with a 1 MiB tmpfs mounted at a fresh folder, which
# CUTLOOM_SMALL_DISK names. Where no such namespace or mount can be made the program runs as it is
# and the test that needs the small disk skips.
mnt=$(mktemp -d) || exit 1
if unshare --user --map-root-user --mount true 2>/dev/null; then
    unshare --user --map-root-user --mount sh -c '
        if mount -t tmpfs -o size=1m cutloom-small "$0"; then export CUTLOOM_SMALL_DISK="$0"; fi
        exec "$@"' "$mnt" "$@"
    rc=$?
else
    "$@"
    rc=$?
fi
rmdir "$mnt"
exit $rc
