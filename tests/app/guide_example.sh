#!/bin/sh
# Runs one of the author's guide's examples with the commands the guide gives for it, word for
# word, from a copy of the checkout (its docs/ and the built programs where the guide names them),
# so that nothing is written into the real docs/. Checks the lines the example prints, in order,
# that its screenshot shows the lit thing it is about (the lamps' pictures, each part in the
# colour of its light), that docs/ is unchanged and that the commands wrote nothing outside
# build/.
# usage: guide_example.sh <zarn> <zarnres> <piccompare> <checkout> <example>
set -u
zarn=$1
zarnres=$2
piccompare=$3
checkout=$4
example=$5
. "$(dirname "$0")/user_folders.sh"
trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $example: $1"; failed=1; }

# What each example must print (in this order), its screenshot, and the part of the picture that
# must be lit (left top right bottom, as fractions of the picture).
case $example in
hello_room)
    lines="Hello, room: hello_room.scene
Hello, room: the camera stands at -5
Hello, room: the sign is on screen: true
Hello, room: at the centre of the screen: Hello Sign
Hello, room: a picture is kept in the user-data folder"
    picture=hello_room.png region="0.4 0.42 0.6 0.58" ;;
two_paths)
    lines="Two paths: the walker starts at 2.5 1.0
Two paths: choice 1: The left path
Two paths: choice 2: The right path
Two paths: the walker took The right path to 4.5 1.0
Two paths: the arrival sound played for 0.15 s
Two paths: saved as two_paths.save
Two paths: restored; the walker took The right path and stands at 4.5 1.0
Two paths: a picture is kept in the user-data folder"
    picture=two_paths.png region="0.46 0.35 0.54 0.75" ;;
lighthouse)
    lines="Lighthouse: the window is called The Lighthouse, windowed: true, 640x360
Lighthouse: met the keeper: false
Lighthouse: choice 1: A friend
Lighthouse: choice 2: A stranger
Lighthouse: the player says A friend
Lighthouse: the dialog ended; trusted: true, warned: true, came back: false
Lighthouse: saved as lighthouse.save
Lighthouse: restored; met the keeper: true, trusted: true
Lighthouse: choice 1: Up to the lamp
Lighthouse: the keeper saw the player come back: true
Lighthouse: open: english, french
Lighthouse: choice 1: Monter à la lanterne
Lighthouse: the player says Monter à la lanterne"
    picture= region= ;;
pause_menu)
    lines="Pause menu: the pointer is over Pause Icon; it shows the hover cursor
Pause menu: the menu is open; in 10 frames the clock ran 0.00 s and the walker stood still: true
Pause menu: saved as pause_menu.save
Pause menu: restored; 60 frames on, the clock ran: true, a sleep ended: true, the walker walked on: true"
    picture=pause_menu.png region="0.01 0.03 0.14 0.11" ;;
lamps)
    lines="Lamps: lamps_level1.png is the wall at quality level 1
Lamps: lamps_level9.png is the wall at quality level 9"
    picture=lamps_level1.png region="0.1 0.15 0.9 0.85" ;;
*) echo "guide_example.sh: no example \"$example\""; exit 2 ;;
esac

# The guide's block of commands for the example: the indented lines from the one that copies it.
commands=$(awk -v first="    mkdir -p build/examples && cp -R docs/examples/$example build/examples/" '
    $0 == first { inside = 1 }
    inside && !/^    / { exit }
    inside { print substr($0, 5) }' "$checkout/docs/authors-guide.md")
[ -n "$commands" ] || { fail "the guide has no commands for it"; exit 1; }

tree=$root/checkout
mkdir -p "$tree/build/release/tools/zarnres" "$tree/build/release/apps/zarn"
cp -R "$checkout/docs" "$tree/docs"
ln -s "$zarnres" "$tree/build/release/tools/zarnres/zarnres"
ln -s "$zarn" "$tree/build/release/apps/zarn/zarn"
touch "$root/stamp"
out=$(cd "$tree" && sh -e -c "$commands" 2>&1)
got=$?

[ "$got" -eq 0 ] || fail "the commands ended with $got"
missing=$(printf '%s\n' "$out" | awk -v texts="$lines" '
    BEGIN { n = split(texts, want, "\n"); i = 1 }
    i <= n && $0 == want[i] { i++ }
    END { if (i <= n) print want[i] }')
[ -z "$missing" ] || fail "no line \"$missing\" after the lines before it"
if printf '%s\n' "$out" | grep -qE "ScriptError|Script thread error|attempt to"; then
    fail "a script failed"
fi
# The console shows what helps an author: the engine's traces (a dialog's nodes, its set and clear)
# and names of other platforms' devices or the engine's classes only with --verbose.
noise=$(printf '%s\n' "$out" | grep -E 'DirectInput|gamepad|lobal archive|Creating preferences|a line is said|a set or clear changed|MetaStream::|Xbox|Wii' | head -n 3)
[ -z "$noise" ] || fail "detail lines without --verbose: $noise"
# The engine brings its own effects: an example ships none and every mesh finds its effect.
if printf '%s\n' "$out" | grep -qE "Cannot register effect|The built-in effects are not all registered|is not registered"; then
    fail "the engine's own effects were not found"
fi
# The module sets come from zarnres: the scene's agents find every one they name.
if printf '%s\n' "$out" | grep -qF 'Unable to open "module_'; then
    fail "a module set is missing"
fi
shot=$(find "$XDG_DOCUMENTS_DIR" -name "${picture:-none}" | head -n 1)
if [ -z "$picture" ]; then
    :
elif [ -z "$shot" ]; then
    fail "no $picture in the user-data folder"
elif ! "$piccompare" --lit "$shot" $region 30; then
    fail "$picture is dark where the example draws"
fi
# The lamps' pictures at both levels: each lamp's part of the wall in its own colour (the candles,
# nearer to the wall, took no lamp's place), the sun's light in the top corner no lamp reaches
# fully, and nothing drawn above the wall.
if [ "$example" = lamps ]; then
    for level in 1 9; do
        shot=$(find "$XDG_DOCUMENTS_DIR" -name "lamps_level$level.png" | head -n 1)
        if [ -z "$shot" ]; then
            fail "no lamps_level$level.png in the user-data folder"
            continue
        fi
        while read -r part channel left top right bottom; do
            mean=$("$piccompare" --mean "$shot" "$left" "$top" "$right" "$bottom")
            printf '%s\n' "$mean" | awk -v c="$channel" '{
                v[1] = $1; v[2] = $2; v[3] = $3
                if (c == "sun") exit !(v[1] >= 60 && v[2] >= 60 && v[3] >= 60 && v[1] > v[3])
                for (i = 1; i <= 3; i++) if (i != c && v[c] < v[i] + 50) exit 1
            }' || fail "level $level: the $part part of the wall is $mean (red, green, blue)"
        done <<PARTS
red 1 0.15 0.42 0.25 0.56
green 2 0.44 0.42 0.54 0.56
blue 3 0.74 0.42 0.84 0.56
top-left sun 0.06 0.12 0.14 0.2
PARTS
        "$piccompare" --dark "$shot" 0 0 1 0.08 5 || fail "level $level: something is drawn above the wall"
    done
fi
# The menu's Load text is drawn where the example's hit test looks for it: lit inside the box it
# worked out from the text's anchor and measures, dark just above and below it, between the texts.
if [ "$example" = pause_menu ]; then
    # The line the guide quotes from the boot script stands in it as the guide gives it.
    quoted=$(awk 'index($0, "<!-- test: not run: a line of the pause menu") == 1 { inside = 1; next }
        inside && /^    / { print substr($0, 5); exit }' "$checkout/docs/authors-guide.md")
    [ -n "$quoted" ] && grep -qxF -- "${quoted%%  *}" "$checkout/docs/examples/pause_menu/Pack/default/_boot.lua" ||
        fail "the guide's line of the boot script, \"$quoted\", is not in it"
    box=$(printf '%s\n' "$out" | sed -n 's/^Pause menu: a picture is kept; Load lies at \([0-9. ]*\)$/\1/p')
    shot=$(find "$XDG_DOCUMENTS_DIR" -name pause_menu.png | head -n 1)
    if [ -z "$box" ] || [ -z "$shot" ]; then
        fail "no box of the Load text, or no picture of the menu"
    else
        set -- $box
        "$piccompare" --lit "$shot" "$1" "$2" "$3" "$4" 30 || fail "the Load text is not drawn in its box $box"
        above=$(echo "$2" | awk '{ print $1 - 0.035, $1 - 0.005 }')
        below=$(echo "$4" | awk '{ print $1 + 0.005, $1 + 0.035 }')
        "$piccompare" --dark "$shot" "$1" ${above% *} "$3" ${above#* } 40 || fail "the Load text reaches above its box $box"
        "$piccompare" --dark "$shot" "$1" ${below% *} "$3" ${below#* } 40 || fail "the Load text reaches below its box $box"
    fi
fi
# The run that keeps its sound heard the example's sound start.
if [ "$example" = two_paths ] && ! grep -q " start arrive.aud " "$tree/build/examples/two_paths.wav.log" 2>/dev/null; then
    fail "the sound capture did not hear arrive.aud start"
fi
# The dialog text and its translation that the guide shows are the example's own files, word for
# word.
if [ "$example" = lighthouse ]; then
    for shown in "the dialog text:keeper.txt" "the translation:keeper_fr.txt"; do
        text=$(awk -v marker="<!-- test: not run: ${shown%%:*}" '
            index($0, marker) == 1 { inside = 1; next }
            inside && /^    / { print substr($0, 5); next }
            inside && /^$/ { print ""; next }
            inside { exit }' "$checkout/docs/authors-guide.md" | sed '/./,$!d')
        [ "$text" = "$(cat "$checkout/docs/examples/lighthouse/${shown#*:}")" ] ||
            fail "the guide's ${shown%%:*} is not docs/examples/lighthouse/${shown#*:}"
    done
fi
diff -r "$checkout/docs" "$tree/docs" >/dev/null || fail "the commands changed docs/"
stray=$(cd "$tree" && find . -newer "$root/stamp" ! -path "./build/*" ! -path ./build ! -path .)
[ -z "$stray" ] || fail "the commands wrote outside build/: $stray"

[ "$failed" -eq 0 ] && echo "ok   $example" || printf '%s\n' "$out"
exit $failed
