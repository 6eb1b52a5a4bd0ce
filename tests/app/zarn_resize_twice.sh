#!/bin/sh
# Outside resizes that come back to back (on an X server started by tests/platform/with_xvfb.sh,
# with or without a window manager): another program sizes zarn's framed window twice in a row,
# and the window ends at the second size, drawn at it and kept as the player's "Window Size"; the
# engine never sets the window back to the first. Then a burst of sizes ends at the last one.
# usage: zarn_resize_twice.sh <zarn> <zarnres> <zarnfxc> <effect-sources>
set -u
. "$(dirname "$0")/window_of.sh"
zarn=$1 zarnres=$2 zarnfxc=$3 effects=$4
demo_room_game zarn_resize_twice.sh

# The game: the demo's room in a window. Each click is answered some frames later with the size
# it draws at and the size it keeps; the test clicks only once the window system has given the
# window its last size, so by then the engine has seen every resize before the click.
{
cat <<'EOF'
local clicks = 0
function ResizeTestClick(event)
    clicks = clicks + 1
end
Create("resize_test.imap", false, true)
InputMapperAddEvent("resize_test.imap", 768, 0, "ResizeTestClick")
-- A click soon after the last one in the same place comes as a double click, which is an end
-- event (1), not a press.
InputMapperAddEvent("resize_test.imap", 772, 1, "ResizeTestClick")
InputMapperActivate("resize_test.imap")

EOF
waits_lua
cat <<'EOF'

function ResizeTestOpened()
end
SceneOpen("demo.scene", "ResizeTestOpened")
ThreadStart(function()
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    GetPreferences()["Windowed"] = true
    local answers = 0
    while true do
        Frames(5)
        answers = answers + 1
        print("Resize test: ready " .. answers)
        Click()
        Frames(10)
        local size = RenderGetScreenResolution()
        local kept = GetPreferences()["Window Size"]
        print("Resize test: answer " .. answers .. ": drawn at " .. size.x .. "x" .. size.y .. ", kept " .. kept.x .. "x" .. kept.y)
    end
end)
EOF
} >"$data/_boot.lua"

"$zarn" "$root/game" >"$root/out" 2>&1 &
pid=$!
failed=0
size_of() {
    xdotool getwindowgeometry "$1" | sed -n 's/^ *Geometry: *//p'
}
window=$(window_of "$pid") || { echo "FAIL no window came up"; cat "$root/out"; exit 1; }

answers=0
# settle <width>x<height> <what>: waits until the window system has given the window that size,
# then asks the game twice what it draws at (the second answer comes after anything the first
# one's frames asked of the window system), and checks both sizes and the one kept.
settle() {
    for i in $(seq 1 150); do
        [ "$(size_of "$window")" = "$1" ] && break
        sleep 0.2
    done
    for round in 1 2; do
        answers=$((answers + 1))
        wait_for "Resize test: ready $answers"
        # Clicks far apart in place: two in one place soon after each other are a double click.
        xdotool mousemove --window "$window" $((answers % 2 * 50 + 4)) 4 click 1
        wait_for "Resize test: answer $answers:"
    done
    got=$(size_of "$window")
    answer=$(grep -F "Resize test: answer $answers:" "$root/out" | sed 's/.*: drawn at //')
    if [ "$got" != "$1" ]; then
        fail "$2: the window ended at $got, not $1"
    elif [ "$answer" != "$1, kept $1" ]; then
        fail "$2: the engine draws at and keeps $answer, not $1"
    else
        echo "ok   $2"
    fi
}

settle_first() {
    answers=$((answers + 1))
    wait_for "Resize test: ready $answers"
    xdotool mousemove --window "$window" 4 4 click 1
    wait_for "Resize test: answer $answers:"
}
settle_first

# Pairs of sizes: the second sent as soon as the window has the first, while the engine takes the
# first in.
for pair in "700x400 640x480" "900x500 720x405" "500x300 820x460" "640x360 960x540" "880x495 600x340"; do
    set -- $pair
    first=$1 second=$2
    xdotool windowsize "$window" "${first%x*}" "${first#*x}"
    for i in $(seq 1 150); do
        [ "$(size_of "$window")" = "$first" ] && break
        sleep 0.02
    done
    xdotool windowsize "$window" "${second%x*}" "${second#*x}"
    settle "$second" "two-resizes-end-at-the-second-$first-then-$second"
done

# A burst of ten sizes, the last one kept.
xdotool windowsize "$window" 610 350 windowsize "$window" 790 430 windowsize "$window" 520 310 \
    windowsize "$window" 860 470 windowsize "$window" 700 390 windowsize "$window" 560 330 \
    windowsize "$window" 940 520 windowsize "$window" 660 370 windowsize "$window" 740 420 \
    windowsize "$window" 680 380
settle 680x380 a-burst-of-resizes-ends-at-the-last

kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
[ "$failed" -eq 0 ] || cat "$root/out"
exit $failed
