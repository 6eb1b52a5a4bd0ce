#!/bin/sh
# Runs the zarn executable on the demo game and on broken game folders, each in folders of its own.
# usage: zarn_runs.sh <zarn> <demo-folder>
set -u
zarn=$1
demo=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/docs" "$root/config" "$root/data" "$root/run"
chmod 700 "$root/run"
export XDG_DOCUMENTS_DIR="$root/docs" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/run"
failed=0

# expect <name> <exit code> <text the output must hold> <zarn arguments...>
expect() {
    name=$1 code=$2 text=$3
    shift 3
    out=$("$zarn" "$@" 2>&1)
    got=$?
    if [ "$got" -ne "$code" ]; then
        echo "FAIL $name: exit $got, expected $code"; echo "$out"; failed=1
    elif ! printf '%s' "$out" | grep -qF "$text"; then
        echo "FAIL $name: no \"$text\" in the output"; echo "$out"; failed=1
    else
        echo "ok   $name"
    fi
}

expect demo 0 "Demo: the boot script is running" --headless --frames 5 "$demo"
expect demo-reads-its-preference 0 'preference "Windowed" is false' --headless --frames 5 "$demo"
expect demo-watches-a-key 0 "Demo: the key callback saw the door open" --headless --frames 5 "$demo"
expect demo-runs-a-script-thread 0 "Demo: a script thread ran for three frames" --headless --frames 10 "$demo"
expect demo-restores-its-save 0 "Demo: restored from the save game at chapter 2" --headless --frames 30 "$demo"

mkdir -p "$root/empty"
expect no-game-data 1 "Could not load game data!" --headless --frames 5 "$root/empty"

mkdir -p "$root/broken/Pack/default"
printf 'print("before")\nlocal broken = nil\nbroken.field = 1\n' >"$root/broken/Pack/default/_boot.lua"
expect boot-script-raises 1 "attempt to index" --headless --frames 5 "$root/broken"

mkdir -p "$root/noboot/Pack"
expect boot-script-missing 1 "cannot read _boot.lua" --headless --frames 5 "$root/noboot"

mkdir -p "$root/idle/Pack"
printf -- '-- a game that keeps running\n' >"$root/idle/Pack/_boot.lua"
expect frames-end-the-run 0 "" --headless --frames 3 "$root/idle"

expect bad-argument 2 "usage" --frames zero "$demo"

# A second copy of the same executable ends at once, with 0, while the first runs on.
"$zarn" --headless --frames 120 "$root/idle" >/dev/null 2>&1 &
first=$!
sleep 0.5
expect second-copy 0 "another copy" --headless --frames 1 "$root/idle"
wait $first || { echo "FAIL second-copy: the first copy failed"; failed=1; }
exit $failed
