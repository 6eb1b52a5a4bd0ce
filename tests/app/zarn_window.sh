#!/bin/sh
# The picture a player sees in a real window (on an X server started by tests/platform/with_xvfb.sh,
# without a window manager, so that full screen leaves the window at its size): the pixels the X
# server holds for zarn's window must be the engine's own screenshot, at effect quality level 1 and
# at level 9 through the after effects (glow and depth of field; the selection dimming); below the
# floor, where nothing is drawn, the window stays black; and a click on the crate where the window
# shows it must find the crate.
# usage: zarn_window.sh <zarn> <zarnres> <zarnfxc> <effect-sources> <piccompare> <windowpicture>
set -u
. "$(dirname "$0")/window_of.sh"
zarn=$1 zarnres=$2 zarnfxc=$3 effects=$4 piccompare=$5 windowpicture=$6
demo_room_game zarn_window.sh

# The game: the demo's room, still, with its crate marked for the selection dimming. Each picture
# is shown first without the crate and then with it; the game says so and waits for a click, which
# it answers with what lies under the cursor. The screenshot frame is not presented: the window
# keeps the frame before it, the same picture while nothing moves.
{
cat <<'EOF'
local clicks = 0
function WindowTestClick(event)
    clicks = clicks + 1
    local under = AgentAtCursorPos()
    print("Window test: the click finds " .. tostring(under and AgentGetName(under)))
end
Create("window_test.imap", false, true)
InputMapperAddEvent("window_test.imap", 768, 0, "WindowTestClick")
InputMapperActivate("window_test.imap")

EOF
waits_lua
cat <<'EOF'

local pictures = {
    {name = "level1", level = 1, dim = 0, focus = false},
    {name = "glow", level = 9, dim = 0, focus = true},
    {name = "dim", level = 9, dim = 0.5, focus = false},
}
function WindowTestOpened()
end
SceneOpen("demo.scene", "WindowTestOpened")
ThreadStart(function()
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    AgentHide("TV", true)
    RenderSetAgentSelectableAE("Crate", true)
    AgentSetProperty("Camera", "Depth Of Field - Near", 4)
    AgentSetProperty("Camera", "Depth Of Field Fall Off - Near", 2)
    AgentSetProperty("Camera", "Depth Of Field - Far", 8)
    AgentSetProperty("Camera", "Depth Of Field Fall Off - Far", 3)
    for _, picture in ipairs(pictures) do
        RenderSetCurQualityLevel(picture.level)
        RenderSetSelectDimAmountAE(picture.dim)
        AgentSetProperty("Camera", "Depth Of Field Enabled", picture.focus)
        AgentHide("Crate", true)
        Frames(5)
        print("Window test: " .. picture.name .. " without the crate at level " .. RenderGetCurQualityLevel())
        Click()
        AgentHide("Crate", false)
        Frames(5)
        ScreenShot(picture.name .. ".png")
        Frames(2)
        print("Window test: " .. picture.name .. " with the crate")
        Click()
    end
    EngineQuit()
end)
EOF
} >"$data/_boot.lua"

"$zarn" "$root/game" >"$root/out" 2>&1 &
pid=$!
failed=0
window=$(window_of "$pid") || { echo "FAIL no window came up"; cat "$root/out"; exit 1; }

hits=0
for picture in level1 glow dim; do
    wait_for "Window test: $picture without the crate"
    "$windowpicture" grab "$window" "$root/pictures/$picture-bare.png" || exit 1
    # Away from the crate: the click that lets the game go on.
    xdotool mousemove --window "$window" 2 2 click 1
    wait_for "Window test: $picture with the crate"
    "$windowpicture" grab "$window" "$root/pictures/$picture.png" || exit 1
    if "$piccompare" "$root/pictures/$picture.png" "$user/$picture.png" 6; then
        echo "ok   window-shows-the-screenshot-$picture"
    else
        fail "the window does not show the engine's screenshot ($picture)"
    fi
    # Below the floor's front edge nothing is drawn: no glow of anything shows there either.
    if "$piccompare" --dark "$root/pictures/$picture.png" 0.2 0.9 0.8 1 4; then
        echo "ok   nothing-shows-below-the-floor-$picture"
    else
        fail "something shows below the floor, where nothing is drawn ($picture)"
    fi
    at=$("$windowpicture" changed "$root/pictures/$picture-bare.png" "$root/pictures/$picture.png") ||
        { fail "the crate is not drawn in the window ($picture)"; at="2 2"; }
    # Every picture shows the crate where the first does (its glow may widen it a little).
    first=${first:-$at}
    dx=$((${at% *} - ${first% *})) dy=$((${at#* } - ${first#* }))
    if [ "${dx#-}" -gt 16 ] || [ "${dy#-}" -gt 16 ]; then
        fail "the crate is drawn at $at in $picture, at $first at level 1"
    fi
    xdotool mousemove --window "$window" ${at% *} ${at#* } click 1
    hits=$((hits + 1))
    for i in $(seq 1 150); do
        [ "$(grep -c "Window test: the click finds" "$root/out")" -ge $((hits * 2)) ] && break
        sleep 0.2
    done
    if grep "Window test: the click finds" "$root/out" | sed -n "$((hits * 2))p" | grep -qF "finds Crate"; then
        echo "ok   a-click-on-the-drawn-crate-finds-it-$picture"
    else
        fail "a click at $at, where the window shows the crate, does not find it ($picture)"
    fi
done

# Without a window manager the window keeps its size in full screen: the console says so and
# does not claim the mode.
if grep -qF "Switching to" "$root/out"; then
    fail "the console claims a full-screen mode the window did not get"
elif [ "$(grep -cF "Full screen at" "$root/out")" -ne 1 ]; then
    fail "not one line about full screen"
elif grep -qF "Full screen at 1280x720 was not given: the window stays 800x450." "$root/out"; then
    echo "ok   the-console-gives-the-size-the-window-kept"
else
    fail "no line gives the size the window kept"
fi

for i in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
wait "$pid"
code=$?
pid=
exited_cleanly "$code" || fail "exit $code"
[ "$failed" -eq 0 ] || cat "$root/out"
exit $failed
