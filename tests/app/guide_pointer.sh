#!/bin/sh
# Where the engine draws its pointer, as the guide's "The pointer" says, seen in screenshots: a
# square of 24 pixels whose top-left corner is one pixel right of and above the pointer's point
# (the offset (1, 1) it starts with), then the guide's crosshair, CursorSetSize(32) and
# CursorSetOffset(-16, 16), a square of 32 pixels centred on that point.
# usage: guide_pointer.sh <zarn> <zarnres> <piccompare> <checkout>
set -u
zarn=$1
zarnres=$2
piccompare=$3
checkout=$4
. "$(dirname "$0")/user_folders.sh"
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $1"; failed=1; }

grep -qF 'CursorSetSize(32)` and `CursorSetOffset(-16, 16)' "$checkout/docs/authors-guide.md" ||
    fail "the guide no longer draws its crosshair with CursorSetSize(32) and CursorSetOffset(-16, 16)"
game=$root/game/Pack/default
mkdir -p "$game"
"$zarnres" "$game" module-defaults texture hand.d3dtx "$checkout/docs/examples/hello_room/sign.png" >/dev/null ||
    { echo "FAIL zarnres module-defaults texture"; exit 1; }
# Each picture is taken at the end of the frame after its settings, so that no later setting is in it.
cat >"$game/_boot.lua" <<'LUA'
CursorSetTexture("hand.d3dtx")
CursorHide(false)
ThreadStart(function()
    while GetFrameNumber() < 3 do
        Yield()
    end
    local size = RenderGetScreenResolution()
    print(string.format("picture %d %d", size.x, size.y))
    CursorSetPos({x = 0.5, y = 0.5})
    Yield()
    ScreenShot("pointer_start.png")
    Yield()
    CursorSetSize(32)
    CursorSetOffset(-16, 16)
    Yield()
    ScreenShot("pointer_crosshair.png")
    Yield()
    EngineQuit()
end)
LUA
out=$("$zarn" --headless --frames 60 "$root/game" 2>&1)
size=$(printf '%s\n' "$out" | sed -n 's/^picture \([0-9]*\) \([0-9]*\)$/\1 \2/p')
start=$(find "$XDG_DOCUMENTS_DIR" -name pointer_start.png | head -n 1)
crosshair=$(find "$XDG_DOCUMENTS_DIR" -name pointer_crosshair.png | head -n 1)
if [ -z "$size" ] || [ -z "$start" ] || [ -z "$crosshair" ]; then
    fail "no picture size or no screenshots: $out"
    exit 1
fi
set -- $size
width=$1 height=$2
# x: the lit columns of a band across the pointer's row, in pixels from the pointer's point.
columns() {
    "$piccompare" --runs "$1" 0 0.45 1 0.55 30 | awk -v w="$width" '{ printf "%.0f %.0f\n", $1 * w - w / 2, $2 * w - w / 2 }'
}
# y: whether something is lit just above the point (8 to 3 pixels above it, over the square's
# columns) and just below it.
above() { ! "$piccompare" --dark "$1" "$2" "$(echo "$height" | awk '{ print (0.5 * $1 - 8) / $1 }')" "$3" "$(echo "$height" | awk '{ print (0.5 * $1 - 3) / $1 }')" 30 2>/dev/null; }
below() { ! "$piccompare" --dark "$1" "$2" "$(echo "$height" | awk '{ print (0.5 * $1 + 3) / $1 }')" "$3" "$(echo "$height" | awk '{ print (0.5 * $1 + 8) / $1 }')" 30 2>/dev/null; }
got=$(columns "$start")
[ "$got" = "1 25" ] || fail "the starting pointer covers columns \"$got\" from the point, not 1 to 25 (24 pixels from one right of it)"
above "$start" 0.5 0.52 && fail "the starting pointer reaches above its point: its top is one pixel above it"
below "$start" 0.5 0.52 || fail "the starting pointer does not hang below its point"
got=$(columns "$crosshair")
[ "$got" = "-16 16" ] || fail "the crosshair covers columns \"$got\" from the point, not -16 to 16"
above "$crosshair" 0.49 0.51 || fail "the crosshair does not reach above its point"
below "$crosshair" 0.49 0.51 || fail "the crosshair does not reach below its point"
[ "$failed" -eq 0 ] && echo "ok   the pointer is drawn where the guide says, before and after CursorSetOffset"
exit $failed
