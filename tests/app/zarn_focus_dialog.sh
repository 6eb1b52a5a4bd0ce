#!/bin/sh
# A dialog of three voiced lines heard through SDL's real-time output path (the disk driver plays
# the mix into a file as a sound card does) while zarn's window on an X server
# (tests/platform/with_xvfb.sh) loses the focus to another program's window and gets it back, the
# mouse moving over the game's window meanwhile (so the game's frames go on). The three voices are
# one 9 s chirp cut in three, so that the lines heard one after the other are the chirp heard
# whole: a line cut short loses some of it, a line begun before the one before it ends goes back,
# and a line late after its predecessor is a pause. A run without focus losses goes first. Only the
# file is read, so a busy machine may make the frames and the device slow but changes no figure
# that is checked.
# usage: zarn_focus_dialog.sh <zarn> <zarnres>
set -u
zarn=$1
zarnres=$2
here=$(dirname "$0")
. "$here/window_of.sh"
command -v xdotool >/dev/null 2>&1 || { echo "zarn_focus_dialog.sh: no xdotool (scripts/setup installs it)"; exit 77; }
command -v sox >/dev/null 2>&1 || { echo "zarn_focus_dialog.sh: no sox (scripts/setup installs it)"; exit 77; }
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

# The voices: 9 s of a sine rising from 200 Hz by 100 Hz a second, cut into three lines of 3 s,
# each the voice of its line's record (database 12: the first line is 49153).
from=200 rise=100 seconds=9
data="$root/game/Pack/default"
mkdir -p "$data"
cat >"$root/talk.txt" <<'TEXT'
database 12
[Talk]
GUIDE: The first line.
GUIDE: The second line.
GUIDE: The third line.
TEXT
sox -n -r 44100 -c 1 -b 16 "$root/chirp.wav" synth $seconds sine $from:$((from + rise * seconds)) vol 0.5 &&
    sox "$root/chirp.wav" "$data/49153.wav" trim 0 3 &&
    sox "$root/chirp.wav" "$data/49154.wav" trim 3 3 &&
    sox "$root/chirp.wav" "$data/49155.wav" trim 6 3 &&
    "$zarnres" "$data" module-defaults dialog talk.dlog "$root/talk.txt" >/dev/null ||
    { echo "FAIL the dialog could not be written"; exit 1; }
cat >"$data/_boot.lua" <<'LUA'
-- A window, beside the other program's.
GetPreferences()["Windowed"] = true
LocalizationSetEnabled("english", true)
ThreadStart(function()
    -- The dialog waits a second for the window to be up and to have the focus.
    Sleep(1)
    local talk = DlgRun("talk.dlog")
    print("dialog running: " .. tostring(DlgIsRunning(talk)))
    while DlgIsRunning(talk) do
        Yield()
    end
    print("dialog ended")
    -- What the sound card still holds of it is heard before the game ends.
    Sleep(1)
    EngineQuit()
end)
LUA

# The window that takes the focus, clear of zarn's.
other_window

# play <name> <losses...>: one run of the dialog, the window losing the focus for each time given,
# a second and a half apart.
play() {
    run=$1
    shift
    pid=
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$root/$run.raw" "$zarn" "$root/game" >"$root/out" 2>&1 &
    pid=$!
    window=$(window_of "$pid") || { echo "FAIL $run: no window came up"; cat "$root/out"; exit 1; }
    xdotool windowfocus "$window"
    wait_for "dialog running: true"
    sleep 1
    for away in "$@"; do
        xdotool windowfocus "$thief"
        # The player moves the mouse over the game's window meanwhile.
        (while :; do
            xdotool mousemove --window "$window" 100 100 mousemove --window "$window" 200 150
            sleep 0.02
        done) 2>/dev/null &
        mouse=$!
        sleep "$away"
        kill "$mouse" 2>/dev/null
        wait "$mouse" 2>/dev/null
        mouse=
        xdotool windowfocus "$window"
        sleep 1.5
    done
    finish "$run" "dialog ended" "the dialog"
}

# How long each loss lasts, in seconds: the first takes the first line's end with it.
away_times="2 0.5 1"
play steady
steady=$heard
# shellcheck disable=SC2086
play losses $away_times
check "without focus losses" "$steady" "the lines" "the first line's start to the last one's end"
# shellcheck disable=SC2086
check "$(echo $away_times | wc -w) focus losses" "$heard" "the lines" "the first line's start to the last one's end" $away_times
[ $failed -eq 0 ] && echo "ok   focus-losses-cost-the-dialog-nothing"
exit $failed
