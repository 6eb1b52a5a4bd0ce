#!/bin/sh
# A window the window system resizes (on an X server started by tests/platform/with_xvfb.sh, with
# or without a window manager): another program sizes zarn's window (xdotool, which a window
# manager turns into its own resize), and the picture follows. After each resize the pixels the X
# server holds for the window are the engine's own screenshot, at the window's new size: in full
# screen at effect quality level 1 and at level 9 through the after effects, then windowed, where
# the new size becomes the player's "Window Size". The picture after a resize from outside is the
# one the engine draws after its own resize to that size.
# usage: zarn_resize.sh <zarn> <zarnres> <zarnfxc> <effect-sources> <piccompare> <windowpicture>
set -u
. "$(dirname "$0")/window_of.sh"
zarn=$1 zarnres=$2 zarnfxc=$3 effects=$4 piccompare=$5 windowpicture=$6
demo_room_game zarn_resize.sh

# The game: the demo's room, still, in full screen (a first run's preferences). Before each picture
# it says so and waits for a click, which comes once the test has resized the window; some frames
# later it keeps a screenshot, says the size it draws at and waits for the click that says the
# window's pixels were read. The screenshot frame is not presented: the window keeps the frame
# before it, the same picture while nothing moves.
{
cat <<'EOF'
local clicks = 0
function ResizeTestClick(event)
    clicks = clicks + 1
end
Create("resize_test.imap", false, true)
InputMapperAddEvent("resize_test.imap", 768, 0, "ResizeTestClick")
InputMapperActivate("resize_test.imap")

EOF
waits_lua
cat <<'EOF'

-- own: the size the game gives the window itself, the engine's own resize.
local pictures = {
    {name = "full1", level = 1, windowed = false},
    {name = "full9", level = 9, windowed = false},
    {name = "own9", level = 9, windowed = true, own = {700, 400}},
    {name = "windowed", level = 9, windowed = true},
}
function ResizeTestOpened()
end
SceneOpen("demo.scene", "ResizeTestOpened")
ThreadStart(function()
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    AgentHide("TV", true)
    for _, picture in ipairs(pictures) do
        RenderSetCurQualityLevel(picture.level)
        GetPreferences()["Windowed"] = picture.windowed
        if picture.own then
            RenderSetScreenSize(picture.own[1], picture.own[2])
        end
        Frames(5)
        print("Resize test: " .. picture.name .. " waits for the resize")
        Click()
        Frames(10)
        ScreenShot(picture.name .. ".png")
        Frames(2)
        local size = RenderGetScreenResolution()
        print("Resize test: " .. picture.name .. " drawn at " .. size.x .. "x" .. size.y)
        Click()
    end
    local kept = GetPreferences()["Window Size"]
    print("Resize test: the window size kept is " .. kept.x .. "x" .. kept.y)
    EngineQuit()
end)
EOF
} >"$data/_boot.lua"

"$zarn" "$root/game" >"$root/out" 2>&1 &
pid=$!
failed=0
# size_of <window>: "<width>x<height>" as the X server has it.
size_of() {
    xdotool getwindowgeometry "$1" | sed -n 's/^ *Geometry: *//p'
}
window=$(window_of "$pid") || { echo "FAIL no window came up"; cat "$root/out"; exit 1; }

# Each step: the picture, the size it is drawn at, and whether another program sizes the window
# (else the game does).
for step in "full1 900 500 outside" "full9 700 400 outside" "own9 700 400 game" "windowed 640 480 outside"; do
    set -- $step
    picture=$1 width=$2 height=$3
    wait_for "Resize test: $picture waits for the resize"
    [ "$4" = outside ] && xdotool windowsize "$window" "$width" "$height"
    # The window system resizes the window when it gets to it (a window manager decides first).
    for i in $(seq 1 150); do
        [ "$(size_of "$window")" = "${width}x$height" ] && break
        sleep 0.2
    done
    got=$(size_of "$window")
    [ "$got" = "${width}x$height" ] || fail "the window system left the window at $got, not ${width}x$height ($picture)"
    # The two clicks of a step are far apart: two in one place soon after each other are a double
    # click, which the game does not wait for.
    xdotool mousemove --window "$window" 4 4 click 1
    wait_for "Resize test: $picture drawn at"
    "$windowpicture" grab "$window" "$root/pictures/$picture.png" || { fail "the window cannot be read ($picture)"; break; }
    if grep -qF "Resize test: $picture drawn at ${width}x$height" "$root/out"; then
        echo "ok   the-engine-draws-at-the-new-size-$picture"
    else
        fail "the engine does not draw at ${width}x$height ($picture): $(grep -F "$picture drawn at" "$root/out")"
    fi
    # Same size and the same pixels: the window shows the screenshot, neither squashed nor cut.
    if "$piccompare" "$root/pictures/$picture.png" "$user/$picture.png" 6; then
        echo "ok   the-window-shows-the-screenshot-$picture"
    else
        fail "the window does not show the engine's screenshot ($picture)"
    fi
    xdotool mousemove --window "$window" 100 100 click 1
done
# The window system's resize draws what the engine's own resize to the same size draws: the
# projection and the after effects' pictures follow either.
if "$piccompare" "$user/full9.png" "$user/own9.png" 6; then
    echo "ok   a-resize-from-outside-draws-as-the-engines-own"
else
    fail "the picture after the window system's resize differs from the one after the engine's own"
fi
# Only a windowed size is the player's: the full-screen sizes the window system gave are not kept.
wait_for "Resize test: the window size kept is"
if grep -qF "Resize test: the window size kept is 640x480" "$root/out"; then
    echo "ok   the-windowed-size-is-kept"
else
    fail "the windowed size is not kept: $(grep -F "window size kept" "$root/out")"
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
