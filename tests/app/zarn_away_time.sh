#!/bin/sh
# The game's clock while zarn's window on an X server (tests/platform/with_xvfb.sh) has lost the
# focus to another program's window and the mouse moves over the game's window (each move wakes
# a frame): the frames run, but carry no game time. The game prints a tick each half second of
# game time; three seconds away must bring none (one may be on its way as the focus goes), and
# the ticks go on once the focus is back.
# usage: zarn_away_time.sh <zarn>
set -u
zarn=$1
here=$(dirname "$0")
. "$here/window_of.sh"
command -v xdotool >/dev/null 2>&1 || { echo "zarn_away_time.sh: no xdotool (scripts/setup installs it)"; exit 77; }
. "$here/user_folders.sh"
. "$here/focus_chirp.sh"
pid= other= mouse=
cleanup() {
    [ -n "$mouse" ] && kill "$mouse" 2>/dev/null
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    [ -n "$other" ] && kill "$other" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
failed=0

data="$root/game/Pack/default"
mkdir -p "$data"
cat >"$data/_boot.lua" <<'LUA'
GetPreferences()["Windowed"] = true
ThreadStart(function()
    local next = 0.5
    while true do
        if GetTotalTime() >= next then
            print("tick " .. next)
            io.stdout:flush()
            next = next + 0.5
        end
        Yield()
    end
end)
LUA

other_window
ticks() { grep -c "^tick " "$root/out"; }

SDL_AUDIODRIVER=dummy "$zarn" "$root/game" >"$root/out" 2>&1 &
pid=$!
window=$(window_of "$pid") || { echo "FAIL no window came up"; cat "$root/out"; exit 1; }
xdotool windowfocus "$window"
wait_for "tick 1"
xdotool windowfocus "$thief"
sleep 0.3
before=$(ticks)
(while :; do
    xdotool mousemove --window "$window" 100 100 mousemove --window "$window" 200 150
    sleep 0.02
done) 2>/dev/null &
mouse=$!
sleep 3
kill "$mouse" 2>/dev/null
wait "$mouse" 2>/dev/null
mouse=
away=$(($(ticks) - before))
xdotool windowfocus "$window"
sleep 1.5
back=$(($(ticks) - before - away))
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
[ "$away" -le 1 ] || fail "$away ticks of half a second of game time in three seconds away"
[ "$back" -ge 1 ] || fail "no game time once the focus was back"
[ $failed -eq 0 ] && echo "ok   away-frames-carry-no-game-time"
exit $failed
