#!/bin/sh
# The guide's way to a different sequence of draws at each start, run as a game's boot script in
# two starts a second apart: the draws differ. Without a seed, two starts draw the same.
# usage: guide_random.sh <zarn> <zarnres> <guide>
set -u
zarn=$1
zarnres=$2
guide=$3
. "$(dirname "$0")/user_folders.sh"
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $1"; failed=1; }

# The block the guide marks as printing "Draws: ".
block=$(awk '
    /^<!-- test: prints "Draws: " -->$/ { marked = 1; next }
    marked && /^    / { inside = 1; print substr($0, 5); next }
    marked && inside { exit }' "$guide")
[ -n "$block" ] || { echo "FAIL the guide has no block that prints \"Draws: \""; exit 1; }
game=$root/game/Pack/default
mkdir -p "$game"
"$zarnres" "$game" module-defaults >/dev/null || { echo "FAIL zarnres module-defaults"; exit 1; }

# draws <boot script>: the "Draws: " line of a start with that boot script.
draws() {
    printf '%s\nEngineQuit()\n' "$1" >"$game/_boot.lua"
    "$zarn" --headless --frames 5 "$root/game" 2>&1 | grep '^Draws: '
}
first=$(draws "$block")
sleep 1.2
second=$(draws "$block")
[ -n "$first" ] && [ -n "$second" ] || fail "the guide's block printed no draws: \"$first\", \"$second\""
[ "$first" != "$second" ] || fail "two starts a second apart drew the same: $first"
unseeded='print("Draws: " .. RandomInt(1, 1000) .. " " .. math.random(1000))'
[ "$(draws "$unseeded")" = "$(draws "$unseeded")" ] || fail "two starts without a seed drew differently"

[ "$failed" -eq 0 ] && echo "ok   the guide's seed draws differently at each start ($first, then $second)"
exit $failed
