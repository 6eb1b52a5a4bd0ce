#!/bin/sh
# The guide's way to keep a player's reading speed, run as a game's boot script over three starts:
# a speed chosen in the first is the engine's in the next two, while a speed set only in the
# engine's own preference is back at 0.075 at the next start (the engine resets it at exit).
# usage: guide_reading_speed.sh <zarn> <zarnres> <guide>
set -u
zarn=$1
zarnres=$2
guide=$3
. "$(dirname "$0")/user_folders.sh"
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $1"; failed=1; }

# The block the guide marks as printing "Reading speed: ".
block=$(awk '
    /^<!-- test: prints "Reading speed: " -->$/ { marked = 1; next }
    marked && /^    / { inside = 1; print substr($0, 5); next }
    marked && inside && /^$/ { print; next }
    marked && inside { exit }' "$guide")
[ -n "$block" ] || { echo "FAIL the guide has no block that prints \"Reading speed: \""; exit 1; }
game=$root/game/Pack/default
mkdir -p "$game"
"$zarnres" "$game" module-defaults >/dev/null || { echo "FAIL zarnres module-defaults"; exit 1; }

# speed <lines after the block>: the "Reading speed: " line of a start that runs them.
speed() {
    printf '%s\n%s\nEngineQuit()\n' "$block" "$1" >"$game/_boot.lua"
    out=$("$zarn" --headless --frames 5 "$root/game" 2>&1)
    printf '%s\n' "$out" | grep -E "ScriptError|attempt to" && fail "a script error: $out"
    printf '%s\n' "$out" | grep '^Reading speed: '
}
first=$(speed 'SetReadingSpeed(0.2)')
[ "$first" = "Reading speed: 0.075 seconds a letter" ] || fail "the first start: \"$first\""
for start in second third; do
    got=$(speed '')
    [ "$got" = "Reading speed: 0.2 seconds a letter" ] || fail "the $start start: \"$got\", not the player's 0.2"
done
# Set in the engine's preference alone, the speed is gone at the next start.
rm -rf "$root/config" "$root/data" "$root/docs" && mkdir -p "$root/config" "$root/data" "$root/docs"
speed 'PropertyCreate(prefs, "Timed Text Seconds Per Letter", "float", 0.2)' >/dev/null
got=$(speed '')
[ "$got" = "Reading speed: 0.075 seconds a letter" ] || fail "the engine's preference alone: \"$got\""

[ "$failed" -eq 0 ] && echo "ok   the guide's reading speed is the player's at every start"
exit $failed
