#!/bin/sh
# Runs zarn on an X server (started by tests/platform/with_xvfb.sh) and destroys its window from
# outside, as a window tool or a crashed window manager would: the run ends through the
# shutdown with 0, not on an X error.
# usage: zarn_x11.sh <zarn>
set -u
. "$(dirname "$0")/window_of.sh"
zarn=$1
command -v xdotool >/dev/null 2>&1 || { echo "zarn_x11.sh: no xdotool (scripts/setup installs it)"; exit 77; }
. "$(dirname "$0")/user_folders.sh"
pid=
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$root"; }
trap cleanup EXIT
mkdir -p "$root/game/Pack"
printf '%s\n' 'ThreadStart(function() while true do Yield() end end)' >"$root/game/Pack/_boot.lua"

"$zarn" "$root/game" >"$root/out" 2>&1 &
pid=$!
window=$(window_of "$pid") || { echo "FAIL no window came up"; cat "$root/out"; exit 1; }
sleep 1
xdotool windowclose "$window"
for i in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL the run goes on after its window was destroyed"; cat "$root/out"; exit 1
fi
wait "$pid"
code=$?
pid=
if ! exited_cleanly "$code"; then
    echo "FAIL exit $code after the window was destroyed"; cat "$root/out"; exit 1
fi
if ! grep -qF "The window was closed: shutting down" "$root/out"; then
    echo "FAIL no shutdown line"; cat "$root/out"; exit 1
fi
if grep -qF "X Error" "$root/out"; then
    echo "FAIL an X error was reported"; cat "$root/out"; exit 1
fi
echo "ok   window-destroyed-from-outside"
