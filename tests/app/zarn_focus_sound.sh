#!/bin/sh
# A 30 s music heard through SDL's real-time output path (the disk driver plays the mix into a file
# as a sound card does) while zarn's window on an X server (tests/platform/with_xvfb.sh) loses the
# focus eight times for 0.2 to 5 s to another program's window and gets it back: without a window
# manager the focus is handed over as a window tool does (xdotool), with one the window manager is
# asked to activate the window, as a task bar does. A run without focus losses on the same machine goes first. The
# music must go on from where each loss left it and lose nothing of itself in either run: only the
# file is read (where in the chirp each 20 ms was heard from), so a busy machine may make the frames
# and the device slow but changes no figure that is checked.
# usage: zarn_focus_sound.sh <zarn> <zarnres>
set -u
zarn=$1
zarnres=$2
here=$(dirname "$0")
. "$here/window_of.sh"
command -v xdotool >/dev/null 2>&1 || { echo "zarn_focus_sound.sh: no xdotool (scripts/setup installs it)"; exit 77; }
command -v sox >/dev/null 2>&1 || { echo "zarn_focus_sound.sh: no sox (scripts/setup installs it)"; exit 77; }
. "$here/user_folders.sh"
. "$here/focus_chirp.sh"
pid= other=
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    [ -n "$other" ] && kill "$other" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
failed=0

# The music: 30 s of a sine rising from 200 Hz by 100 Hz a second, as the game's own sound file.
from=200 rise=100 seconds=30
data="$root/game/Pack/default"
mkdir -p "$data"
sox -n -r 44100 -c 1 -b 16 "$root/chirp.wav" synth $seconds sine $from:$((from + rise * seconds)) vol 0.5 &&
    "$zarnres" "$data" sound chirp.aud "$root/chirp.wav" >/dev/null ||
    { echo "FAIL the music could not be written"; exit 1; }
cat >"$data/_boot.lua" <<'LUA'
-- A window, beside the other program's.
GetPreferences()["Windowed"] = true
music = SoundPlay("chirp")
ControllerSetMusic(music, true)
print("music playing: " .. tostring(music ~= nil))
ThreadStart(function()
    while ControllerIsPlaying(music) do
        Yield()
    end
    print("music ended")
    -- What the sound card still holds of it is heard before the game ends.
    Sleep(1)
    EngineQuit()
end)
LUA

# The window that takes the focus, clear of zarn's.
other_window

# give_focus <window>: the window takes the focus, as the player's click or a window tool gives it.
give_focus() {
    if [ -n "${ZARN_TEST_WINDOW_MANAGER:-}" ]; then
        # Asked as a task bar asks it: the window manager raises the window and hands it the focus.
        xdotool windowactivate --sync "$1"
    else
        xdotool windowfocus "$1"
    fi
}

# How long each loss lasts, in seconds.
away_times="0.2 0.5 1 2 5 0.3 1.5 0.2"
# play <name> <losses...>: one run of the music, the window losing the focus for each time given.
play() {
    run=$1
    shift
    pid=
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$root/$run.raw" "$zarn" "$root/game" >"$root/out" 2>&1 &
    pid=$!
    window=$(window_of "$pid") || { echo "FAIL $run: no window came up"; cat "$root/out"; exit 1; }
    wait_for "music playing: true"
    give_focus "$window"
    sleep 2
    for away in "$@"; do
        give_focus "$thief"
        sleep "$away"
        give_focus "$window"
        sleep 1.5
    done
    # The game quits once the music has ended.
    finish "$run" "music ended" "the music"
}

play steady
steady=$heard
# shellcheck disable=SC2086
play losses $away_times
check "without focus losses" "$steady" "the music" "its start to its end"
# shellcheck disable=SC2086
check "$(echo $away_times | wc -w) focus losses" "$heard" "the music" "its start to its end" $away_times
[ $failed -eq 0 ] && echo "ok   focus-losses-cost-the-music-nothing"
exit $failed
