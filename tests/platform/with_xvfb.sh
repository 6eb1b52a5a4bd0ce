#!/bin/sh
# Runs a command against a private X server (Xvfb) with SDL's X11 driver, optionally under a
# window manager (named to the command in ZARN_TEST_WINDOW_MANAGER); ends the server afterwards.
# usage: with_xvfb.sh [--wm] <width>x<height> <command...>
# Exits 77 (skipped) when Xvfb, or the window manager asked for, is not installed.
set -u
wm=
if [ "$1" = --wm ]; then wm=evilwm; shift; fi
size=$1
shift
command -v Xvfb >/dev/null 2>&1 || { echo "with_xvfb.sh: no Xvfb (scripts/setup installs it)"; exit 77; }
if [ -n "$wm" ] && ! command -v "$wm" >/dev/null 2>&1; then
    echo "with_xvfb.sh: no $wm (scripts/setup installs it)"; exit 77
fi
dir=$(mktemp -d)
server= manager=
cleanup() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
# The server picks a free display number and writes it to the pipe once it listens. It does not
# reset when its last client leaves: a reset drops a client that connects meanwhile (zarn connects
# again right after its start-up check lets go), which a loaded machine makes likely.
mkfifo "$dir/display"
Xvfb -displayfd 3 -noreset -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
server=$!
read -r number <"$dir/display" || { echo "with_xvfb.sh: Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }
export DISPLAY=":$number" SDL_VIDEODRIVER=x11
if [ -n "$wm" ]; then
    # Xvfb has only its built-in font; the window manager is told to use it.
    "$wm" -fn fixed >"$dir/wm.log" 2>&1 &
    export ZARN_TEST_WINDOW_MANAGER="$wm"
    manager=$!
    sleep 0.5
    kill -0 "$manager" 2>/dev/null || { echo "with_xvfb.sh: $wm did not start"; cat "$dir/wm.log"; exit 1; }
fi
"$@"
