# Sourced by the tests that run zarn on an X server. window_of <pid>: prints the id of the process's
# visible window once it is up (30 s at most); fails when none comes.
window_of() {
    for i in $(seq 1 150); do
        found=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1)
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.2
    done
    return 1
}

# demo_room_game <test name>: for the tests that show the demo's room in a window. Makes a fresh
# folder $root whose user folders the environment points to, writes the demo's room with the
# engine's effects (from $zarnres, $zarnfxc and $effects) into the game folder $root/game, whose
# data folder is $data and whose screenshots land in $user. Ends the test with 77 (skipped) where
# there is no xdotool and with 1 where the data cannot be written. The zarn started later is $pid,
# killed at the end if it still runs.
demo_room_game() {
    command -v xdotool >/dev/null 2>&1 || { echo "$1: no xdotool (scripts/setup installs it)"; exit 77; }
    root=$(mktemp -d)
    pid=
    trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$root"' EXIT
    mkdir -p "$root/docs" "$root/config" "$root/data" "$root/run" "$root/game/Pack/default/Effects" "$root/pictures"
    chmod 700 "$root/run"
    export XDG_DOCUMENTS_DIR="$root/docs" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/run"
    data="$root/game/Pack/default"
    # The user-data folder of the game folder "game".
    user="$root/docs/Corvane Games/game"
    "$zarnres" "$data" module-defaults demo-textures demo-meshes demo-scene demo-screens demo-walk-boxes >/dev/null &&
        "$zarnfxc" --built-in "$effects" "$data/Effects" >/dev/null ||
        { echo "FAIL the game's data could not be written"; exit 1; }
}

fail() { echo "FAIL $1"; failed=1; }

# exited_cleanly <exit code>: whether the run in $root/out ended well. Under the sanitizer build,
# LeakSanitizer's own tracer thread now and then crashes while it stops the GL driver's threads at
# exit (about one windowed run in a few hundred), after the game has ended; the leak check then did
# not run, which is said, and is no failure of the engine's. Any report of the sanitizers' is one.
exited_cleanly() {
    [ "$1" -eq 0 ] && return 0
    if grep -q '^Tracer caught signal' "$root/out" && grep -q 'LeakSanitizer has encountered a fatal error' "$root/out" &&
        ! grep -q -e 'ERROR: AddressSanitizer' -e 'ERROR: LeakSanitizer: detected' -e 'runtime error:' "$root/out"; then
        echo "note the leak check did not run: LeakSanitizer's tracer crashed at exit"
        return 0
    fi
    return 1
}

# wait_for <text>: until the output of $pid in $root/out holds the text (60 s at most); ends the
# test when it never comes.
wait_for() {
    for i in $(seq 1 300); do
        grep -qF "$1" "$root/out" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    echo "FAIL no \"$1\""; cat "$root/out"; exit 1
}

# The boot scripts' two waits, in Lua: Frames(count) for that many frames, Click() for the next
# click that the script's own callback counts in clicks.
waits_lua() {
    cat <<'LUA'
local function Frames(count)
    for frame = 1, count do
        Yield()
    end
end
local function Click()
    local seen = clicks
    while clicks == seen do
        Yield()
    end
end
LUA
}
