#!/bin/sh
# zarnres: the module writer's files land under Properties/Modules of the folder given, read-only,
# and can be written again beside another writer's; a missing folder, an unknown writer or missing
# arguments fail before anything is written. The writers that take arguments write what they are
# given, and bad arguments or bad input files fail with a line naming them and leave no file.
# usage: zarnres.sh <zarnres> <picture.png> <sound.wav>
set -u
tool=$1
picture=$2
sound=$3
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
root=$(mktemp -d)
trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $1"; failed=1; }

modules=$root/data/Properties/Modules
module_files="module_null.prop module_scene.prop module_light.prop module_camera.prop module_selectable.prop module_renderable.prop module_rollover.prop module_trigger.prop module_dialog.prop module_dialog_choice.prop module_cursor.prop module_movieplayer.prop module_dlg_choice_presentation.prop module_lipsync.prop module_after_effect.prop module_text.prop module_walk_animator.prop module_footsteps.prop module_path_to.prop module_style.prop module_nav_cam.prop module_skeleton.prop"
module_count=$(echo $module_files | wc -w)
mkdir -p "$root/data"
"$tool" "$root/data" module-defaults >/dev/null || fail "first write"
for name in $module_files; do
    [ -s "$modules/$name" ] || fail "$name missing or empty"
    [ -w "$modules/$name" ] && [ "$(id -u)" -ne 0 ] && fail "$name left writable"
done
out=$("$tool" "$root/data" module-defaults demo-textures) || fail "writing again over read-only files"
[ "$(ls -A "$modules" | wc -l)" -eq "$module_count" ] || { fail "stray files"; ls -A "$modules"; }
[ -s "$root/data/demo_checker.d3dtx" ] || fail "the second writer of one call did not run"
printf '%s' "$out" | grep -qF "wrote $((module_count + 3)) files" || fail "the count of files written: $out"
"$tool" --list | grep -q '^module-defaults ' || fail "--list does not name module-defaults"
# --help says how to call it and names the writers with their arguments, on stdout, and ends with 0.
for help in --help -h; do
    out=$("$tool" "$help" 2>"$root/help.err")
    got=$?
    [ "$got" -eq 0 ] || fail "zarnres $help: exit $got, expected 0"
    [ -s "$root/help.err" ] && fail "zarnres $help wrote to stderr"
    printf '%s\n' "$out" | grep -qF "usage: zarnres <output-folder> <writer>" || fail "zarnres $help gives no usage"
    printf '%s\n' "$out" | grep -qF "quad <name.d3dmesh> <picture.png> <width> <height>" ||
        fail "zarnres $help does not name the writers' arguments"
done

# exit code, arguments: each fails with nothing written.
mkdir "$root/empty"
while read -r code args; do
    "$tool" $args >/dev/null 2>&1
    got=$?
    [ "$got" -eq "$code" ] || fail "zarnres $args: exit $got, expected $code"
    [ -z "$(ls -A "$root/empty")" ] || { fail "zarnres $args wrote files"; ls -A "$root/empty"; }
done <<CASES
2
2 $root/empty
2 $root/empty no-such-writer
2 $root/empty module-defaults no-such-writer
2 $root/absent module-defaults
CASES
[ -e "$root/absent" ] && fail "a missing folder was made"

# The writers with arguments: each writes exactly its files, and all run in one call.
printf 'v 0 0 0\nv 4 0 0 # a corner\nv 4 0 2\nv 0 0 2\n\nt 0 1 2\nt 0 2 3\n' >"$root/floor.txt"
printf '# a comment\n[Door]\nKEEPER: Who goes there?\nif not Met: choice A friend -> End\nchoice Nobody\n[End]\nset Met\n' >"$root/talk.txt"
printf 'Game Window Name = A Game\nWindowed = true\n' >"$root/game.txt"
mkdir "$root/made"
out=$("$tool" "$root/made" font a.font "$font" 20 quad sign.d3dmesh "$picture" 2 1 box crate.d3dmesh "$picture" 1 1 1 \
    light lamp.prop 1 0.9 0.7 1.5 12 light sun.prop 1 1 0.9 0.6 1 directional walkboxes floor.wbox "$root/floor.txt" \
    sound knock.aud "$sound" dialog talk.dlog "$root/talk.txt" prefs prefs_game.prop "$root/game.txt" \
    light glow.prop 0.2 0.2 0.3 1 1 Ambient 2>&1) ||
    fail "the writers with arguments: $out"
made="a.font crate.d3dmesh crate.d3dtx floor.wbox glow.prop knock.aud lamp.prop prefs_game.prop sign.d3dmesh sign.d3dtx sun.prop talk.dlog"
[ "$(ls "$root/made" | tr '\n' ' ')" = "$made " ] || { fail "the writers with arguments wrote other files"; ls "$root/made"; }
for name in $made; do
    [ -s "$root/made/$name" ] || fail "$name is empty"
done
printf '%s' "$out" | grep -qF "wrote 12 files" || fail "the count of files written: $out"
# A writer prints only its own lines: here, the count of files written.
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "the writers printed other lines: $out"
"$tool" --list | grep -qF "quad <name.d3dmesh> <picture.png> <width> <height>" || fail "--list does not give the arguments"
"$tool" --list | grep -qF "light <name.prop> <red> <green> <blue> <intensity> <max-distance> [<type>]" ||
    fail "--list does not give the optional argument"

# Texts that begin with a UTF-8 byte-order mark (as some editors save them) make the same files.
mkdir "$root/marked"
bom=$(printf '\357\273\277')
for text in floor talk game; do
    { printf '%s' "$bom"; cat "$root/$text.txt"; } >"$root/marked-$text.txt"
done
out=$("$tool" "$root/marked" walkboxes floor.wbox "$root/marked-floor.txt" dialog talk.dlog "$root/marked-talk.txt" \
    prefs prefs_game.prop "$root/marked-game.txt" 2>&1) || fail "texts with a byte-order mark: $out"
for name in floor.wbox talk.dlog prefs_game.prop; do
    cmp -s "$root/made/$name" "$root/marked/$name" || fail "$name from a text with a byte-order mark differs"
done

# A texture from a picture alone (a pointer, a HUD icon).
mkdir "$root/pointer"
out=$("$tool" "$root/pointer" texture hand.d3dtx "$picture" 2>&1) || fail "a texture: $out"
[ "$(ls "$root/pointer")" = "hand.d3dtx" ] || { fail "a texture wrote other files"; ls "$root/pointer"; }
[ -s "$root/pointer/hand.d3dtx" ] || fail "the texture is empty"

# Floors whose triangles only meet: the writer joins a vertex along another triangle's edge (a
# corridor against a room's side, a T-junction) and two vertices at one place, saying so, and says
# when a floor still falls into parts (a gap, triangles that touch only at a corner). Each case:
# its triangles after a room's, what the writer must say of a join ("-": no join), and the line
# that ends what it says (the count of files written, or the parts).
mkdir "$root/floors"
room='v 0 0 0\nv 4 0 0\nv 4 0 4\nv 0 0 4\nt 0 1 2\nt 0 2 3\n'
while IFS='|' read -r name text said parts; do
    printf "$room$text" >"$root/floors/$name.txt"
    out=$("$tool" "$root/floors" walkboxes "$name.wbox" "$root/floors/$name.txt" 2>&1) || fail "floor $name: $out"
    [ -s "$root/floors/$name.wbox" ] || fail "floor $name: no file"
    if [ "$said" = "-" ]; then
        printf '%s\n' "$out" | grep -qE "lies along|stand at one place" && fail "floor $name joins something: $out"
    else
        printf '%s\n' "$out" | grep -qF "$said" || fail "floor $name does not say \"$said\": $out"
    fi
    printf '%s\n' "$out" | grep -qF "$parts" || fail "floor $name: no \"$parts\": $out"
    [ "$parts" = "wrote 1 files" ] && printf '%s\n' "$out" | grep -q "falls into" && fail "floor $name falls apart: $out"
done <<CASES
shared|v 8 0 0\nv 8 0 4\nt 1 4 5\nt 1 5 2\n|-|wrote 1 files
corridor|v 4 0 1\nv 8 0 1\nv 8 0 3\nv 4 0 3\nt 4 5 6\nt 4 6 7\n|vertex 4 (4, 0, 1) lies along the edge from vertex 1 to vertex 2 of the triangle "0 1 2", which does not name it: the triangle is split there into "1 4 0" and "4 2 0"|wrote 1 files
offset|v 4 0 2\nv 8 0 2\nv 8 0 6\nv 4 0 6\nt 4 5 6\nt 4 6 7\n|of the triangle "4 6 7", which does not name it|wrote 1 files
same place|v 4 0 0\nv 8 0 0\nv 8 0 4\nv 4 0 4\nt 4 5 6\nt 4 6 7\n|vertices 1 and 4 stand at one place (4, 0, 0)|wrote 1 files
gap|v 6 0 0\nv 8 0 0\nv 8 0 4\nt 4 5 6\n|-|the floor falls into 2 parts that no walk crosses (triangles join only along an edge whose two vertices they both name; counted from 0 in the text's order, split ones after): part 1, triangles 0 1; part 2, triangle 2
corner|v 6 0 0\nv 6 0 -2\nt 1 4 5\n|-|part 1, triangles 0 1; part 2, triangle 2
CASES
printf "${room}v 4 0 0\nv 4 0 0\nv 2 0 -1\nt 4 5 6\n" >"$root/floors/flat.txt"
out=$("$tool" "$root/floors" walkboxes flat.wbox "$root/floors/flat.txt" 2>&1) && fail "a triangle welded flat is written: $out"
printf '%s\n' "$out" | grep -qF 'the triangle "4 5 6" has two corners at one place' || fail "the flat triangle: $out"
[ -e "$root/floors/flat.wbox" ] && fail "the flat triangle left a file"

# A dialog in another language: a translation puts its words into the records of the dialog's own
# lines and choices (the graph is the same; its records hold both languages). A font takes the
# characters beyond ASCII that its texts use, and says which of them the font file has no glyph for.
printf '# the same in french\nlanguage French\n[Door]\nGARDIEN: Qui va l\303\240 ?\nif not Met: choice Un ami -> End\nchoice Personne\n[End]\nset Met\n' >"$root/talk_fr.txt"
printf 'print("\342\200\234trouv\303\251\342\200\235")\n' >"$root/script.lua"
printf 'x \344\270\255\n' >"$root/cjk.txt"
mkdir "$root/french"
out=$("$tool" "$root/french" dialog talk.dlog "$root/talk.txt" "$root/talk_fr.txt" font a.font "$font" 20 \
    font latin.font "$font" 20 "$root/talk_fr.txt" "$root/script.lua" 2>&1) || fail "a translation and a font for it: $out"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "a translation and a font for it printed other lines: $out"
[ "$(wc -c <"$root/french/talk.dlog")" -gt "$(wc -c <"$root/made/talk.dlog")" ] || fail "the translation added nothing"
cmp -s "$root/french/a.font" "$root/made/a.font" || fail "a font without texts is not the ASCII one"
[ "$(wc -c <"$root/french/latin.font")" -gt "$(wc -c <"$root/french/a.font")" ] || fail "the texts' characters added no glyph"
out=$("$tool" "$root/french" font cjk.font "$font" 20 "$root/cjk.txt" 2>&1) || fail "a character the font lacks: $out"
printf '%s' "$out" | grep -qF 'DejaVuSans.ttf has no glyph for 1 of the texts'"'"' characters (U+4E2D): they draw as "?"' ||
    fail "a character the font lacks is not named: $out"

# A script's strings are taken as the script sees them, their escapes undone ("caf\195\169" is
# "café"), and only its strings: an escape in a comment or a long bracket is not undone. Escapes
# that make no UTF-8 are said with their line.
printf 'caf\303\251\n' >"$root/cafe.txt"
cat >"$root/decimal.lua" <<'LUA'
-- don't "caf\195\169"
print("caf\195\169")
LUA
cat >"$root/quoted.lua" <<'LUA'
local s = [[don't]] .. "it's" -- "\195\169"
print('caf\195\169 is "caf\195\169"')
LUA
cat >"$root/none.lua" <<'LUA'
--[==[ "\195\169" ]] ]==]
x = [=[ "\195\169" ]=]
print("caf\\195\\169\n")
LUA
cat >"$root/latin.lua" <<'LUA'
print("a")
print("caf\233")
LUA
mkdir -p "$root/escapes/cafe"
"$tool" "$root/escapes/cafe" font a.font "$font" 20 "$root/cafe.txt" >/dev/null 2>&1 || fail "a font of cafe.txt"
for script in decimal quoted none latin; do
    mkdir "$root/escapes/$script"
    out=$("$tool" "$root/escapes/$script" font a.font "$font" 20 "$root/$script.lua" 2>&1) || fail "a font of $script.lua: $out"
    case $script in
    decimal | quoted) want=$root/escapes/cafe/a.font ;;
    *) want=$root/made/a.font ;;
    esac
    cmp -s "$root/escapes/$script/a.font" "$want" || fail "the font of $script.lua is not $want"
done
printf '%s' "$out" | grep -qF "zarnres font: $root/latin.lua line 2: a string's escapes make the byte 0xE9, which is not UTF-8; write its characters as UTF-8" ||
    fail "escapes that make no UTF-8 are not said: $out"

# Characters past the highest a font holds (an emoji) are left out with one line; the rest is written.
printf 'caf\303\251 \360\237\230\200\n\360\237\230\200 \360\237\232\200\n' >"$root/emoji.txt"
out=$("$tool" "$root/french" font emoji.font "$font" 20 "$root/emoji.txt" 2>&1) || fail "an emoji cost the font: $out"
[ "$(printf '%s\n' "$out" | grep -c 'U+FFFF')" -eq 1 ] && printf '%s' "$out" | grep -qF 'zarnres font: the texts use 2 characters past U+FFFF, the highest a font holds (U+1F600 at '"$root"'/emoji.txt line 1 first): they are left out and draw as "?"' ||
    fail "characters past U+FFFF are not said in one line: $out"
[ "$(wc -c <"$root/french/emoji.font")" -gt "$(wc -c <"$root/french/a.font")" ] || fail "the other characters were not written"

# A font that draws no letter at the asked size is refused with why: a colour emoji font (whose
# pictures come at one size), and a bitmap font made here whose letters are blank. A bitmap font
# with ink makes a font; it draws only at its own size.
# bdf <file> <row of the letter's bitmap>: a 6x12 font of "A" and "?" at 12 pixels.
bdf() {
    {
        printf 'STARTFONT 2.1\nFONT -zarn-test-medium-r-normal--12-120-75-75-c-60-iso10646-1\nSIZE 12 75 75\n'
        printf 'FONTBOUNDINGBOX 6 12 0 -2\nSTARTPROPERTIES 5\nPIXEL_SIZE 12\nFONT_ASCENT 10\nFONT_DESCENT 2\n'
        printf 'CHARSET_REGISTRY "ISO10646"\nCHARSET_ENCODING "1"\nENDPROPERTIES\nCHARS 2\n'
        for glyph in A:65 question:63; do
            printf 'STARTCHAR %s\nENCODING %s\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 6 12 0 -2\nBITMAP\n' "${glyph%:*}" "${glyph#*:}"
            for row in 1 2 3 4 5 6 7 8 9 10 11 12; do printf '%s\n' "$2"; done
            printf 'ENDCHAR\n'
        done
        printf 'ENDFONT\n'
    } >"$1"
}
bdf "$root/blank.bdf" 00
bdf "$root/inked.bdf" 78
mkdir "$root/pictures"
out=$("$tool" "$root/pictures" font blank.font "$root/blank.bdf" 12 2>&1) && fail "a font of blank letters was written"
printf '%s' "$out" | grep -qF "blank.bdf draws no letter at 12 px: none of A to Z and a to z has a glyph with ink" ||
    fail "a font of blank letters is not refused with why: $out"
out=$("$tool" "$root/pictures" font inked.font "$root/inked.bdf" 20 2>&1) && fail "a bitmap font drew at another size"
printf '%s' "$out" | grep -qF "inked.bdf has no outlines, only bitmaps at 12 px; it cannot draw at 20 px" ||
    fail "a bitmap font at another size is not refused with why: $out"
[ -z "$(ls -A "$root/pictures")" ] || fail "a refused font left a file"
out=$("$tool" "$root/pictures" font inked.font "$root/inked.bdf" 12 2>&1) || fail "a bitmap font with ink: $out"
emoji_font=/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf
if [ -r "$emoji_font" ]; then
    out=$("$tool" "$root/pictures" font emoji.font "$emoji_font" 109 2>&1) && fail "a colour emoji font was written"
    printf '%s' "$out" | grep -qF "NotoColorEmoji.ttf draws no letter at 109 px" ||
        fail "a colour emoji font is not refused with why: $out"
else
    echo "note: no colour emoji font ($emoji_font) on this system; its refusal is not tried"
fi

# The voices of a dialog: each line's file by its record, the choices numbered among them, no file.
{ echo "database 12"; cat "$root/talk.txt"; } >"$root/talk12.txt"
{ echo "language french"; cat "$root/talk_fr.txt" | grep -v '^language'; } >"$root/talk12_fr.txt"
mkdir -p "$root/voices/Localized/french"
out=$("$tool" "$root/voices" voices talk.dlog "$root/talk12.txt" 2>/dev/null) || fail "the voices: $out"
[ "$(printf '%s\n' "$out" | sed -n 1p)" = "49153.wav  [Door] KEEPER: Who goes there?  (no voice file yet)" ] ||
    fail "the first line's voice: $out"
printf '%s\n' "$out" | grep -q '^49154  \[Door\] a choice, never voiced: A friend$' || fail "a choice's record: $out"
[ "$(ls "$root/voices")" = "Localized" ] || fail "the voices wrote a file"
# Each language is judged by its own folder and the data folder, never by another language's:
# where the recording lies, and whether the english and the french listings find it.
while read -r where english french; do
    rm -rf "$root/voices/49153.wav" "$root/voices/Localized"/*
    [ "$where" = "none" ] || { mkdir -p "$(dirname "$root/voices/$where")"; : >"$root/voices/$where"; }
    out=$("$tool" "$root/voices" voices talk.dlog "$root/talk12.txt" "$root/talk12_fr.txt" 2>&1) ||
        fail "the voices of two languages: $out"
    for language in english french; do
        eval expected=\$$language
        line=$(printf '%s\n' "$out" | sed -n "/^$language:\$/,/^\$/p" | grep '^49153\.wav')
        case "$line" in
        *"(no voice file yet)") got=missing ;;
        "") got=absent ;;
        *) got=found ;;
        esac
        [ "$got" = "$expected" ] || fail "a recording in $where, the $language listing: $got, expected $expected: $out"
    done
done <<CASES
none missing missing
49153.wav found found
Localized/french/49153.wav missing found
Localized/english/49153.wav found missing
Localized/French/49153.WAV missing found
CASES
printf '%s\n' "$out" | grep -qF '49153.wav  [Door] GARDIEN: Qui va l' || fail "the french listing's line: $out"

# A dialog of as many nodes as a graph may hold is written; one more is refused below.
awk 'BEGIN { print "[A]"; for (i = 0; i < 16382; i++) print "set K" i % 50 }' >"$root/largest.txt"
out=$("$tool" "$root/marked" dialog largest.dlog "$root/largest.txt" 2>&1) || fail "the largest dialog: $out"

# Bad arguments and bad input files: exit 1 (2 for too few arguments), a line on stderr that names
# the fault, and no file; a good writer before the bad one in the same call keeps its files.
printf 'not a picture\n' >"$root/text.txt"
printf 'v 0 0 0\nt 0 1 2\n' >"$root/past.txt"
printf 'v 0 0 0\nv 1 0 0\nv 1 0 1\n' >"$root/none.txt"
printf 'v 0 0 0\nv 1 0 0\nv 1 0 1\nquad 0 1 2\n' >"$root/word.txt"
printf 'v 0 0 0\nv 1 0 0\nv 1 nan 1\nt 0 1 2\n' >"$root/nan.txt"
printf 'KEEPER: Hello\n' >"$root/d-nopart.txt"
printf '[A]\ngoto Nowhere\n' >"$root/d-target.txt"
printf '[A]\nchoice Yes\nK: after\n' >"$root/d-order.txt"
printf '[A]\ngoto A\nK: after\n' >"$root/d-goto.txt"
printf '[Door]\nK: hi\n[door]\n' >"$root/d-twice.txt"
printf '[A]\nif : K: hi\n' >"$root/d-cond.txt"
printf '[A]\nwhistle loudly\n' >"$root/d-word.txt"
printf '# nothing\n' >"$root/d-empty.txt"
printf '[A]\ndatabase 4\n' >"$root/d-db.txt"
printf 'v 0 0 0\nv 20000000 0 0\nv 1 0 1\nt 0 1 2\n' >"$root/far.txt"
printf '[A]\ngoto B\n[B]\nset Seen\ngoto A\n' >"$root/d-round.txt"
printf '[A]\nK: hi\n[Wait]\nif not Door: set Waiting\ngoto Wait\n' >"$root/d-self.txt"
awk 'BEGIN { print "[A]"; for (i = 0; i < 16384; i++) print "set K" i % 50 }' >"$root/d-huge.txt"
printf '[\000A\000]\000\n\000' >"$root/d-utf16.txt"
sed 's/^set Met$/set Seen/' "$root/talk_fr.txt" >"$root/t-deed.txt"
sed '/^choice Personne$/d' "$root/talk_fr.txt" >"$root/t-short.txt"
sed 's/^language French$/language Klingon/' "$root/talk_fr.txt" >"$root/t-lang.txt"
printf '[Door]\nK: caf\351\n' >"$root/t-latin1.txt"
# Latin, Greek and Cyrillic letters: at 256 pixels they fill more than a font's one page.
python3 -c "print(''.join(chr(c) for c in list(range(0x100, 0x250)) + list(range(0x400, 0x460))))" >"$root/many.txt"
mkdir "$root/bad"
while IFS='|' read -r code text args; do
    err=$("$tool" "$root/bad" $args 2>&1 >/dev/null)
    got=$?
    [ "$got" -eq "$code" ] || fail "zarnres $args: exit $got, expected $code"
    printf '%s' "$err" | grep -qF "$text" || fail "zarnres $args: no \"$text\" in: $err"
    # Only the writer's own lines: none of the engine's about its folders, device or search path.
    if printf '%s' "$err" | grep -qE "Game Data directory|sBackbufferWidth|search path|$(printf '\r')"; then
        fail "zarnres $args: lines not its own in: $err"
    fi
    [ -z "$(ls -A "$root/bad")" ] || { fail "zarnres $args wrote files"; ls -A "$root/bad"; rm -f "$root/bad"/*; }
done <<CASES
1|"a" is not a file name ending in .font|font a $font 20
1|"../a.font" is not a file name ending in .font|font ../a.font $font 20
1|is not a font file|font a.font $picture 20
1|absent.ttf cannot be opened: No such file or directory|font a.font $root/absent.ttf 20
1|the pixel size "0" is not a number from 4 to 256|font a.font $font 0
1|the pixel size "20.5" is not a whole number|font a.font $font 20.5
1|there is no picture file|quad a.d3dmesh $root/absent.png 1 1
1|cannot be used as a picture: not a picture file of a known kind|quad a.d3dmesh $root/text.txt 1 1
1|the width "0" is not a number|quad a.d3dmesh $picture 0 1
1|the height "1x" is not a number|quad a.d3dmesh $picture 1 1x
1|the depth "-1" is not a number|box a.d3dmesh $picture 1 1 -1
2|box takes 5 arguments|box a.d3dmesh $picture 1 1
1|the red "2" is not a number from 0 to 1|light a.prop 2 1 1 1 10
1|the intensity "inf" is not a number|light a.prop 1 1 1 inf 10
1|"a.txt" is not a file name ending in .prop|light a.txt 1 1 1 1 10
1|the type "sun" is not point, directional or ambient|light a.prop 1 1 1 1 10 sun
1|the type "0" is not point, directional or ambient|light a.prop 1 1 1 1 10 0
1|absent.txt cannot be read: No such file or directory|walkboxes a.wbox $root/absent.txt
1|line 2: a triangle names a vertex that is not listed before it|walkboxes a.wbox $root/past.txt
1|the walk boxes have no triangle|walkboxes a.wbox $root/none.txt
1|line 4: a line is "v x y z", "t a b c" or a comment|walkboxes a.wbox $root/word.txt
1|line 3: a vertex is "v" and three numbers|walkboxes a.wbox $root/nan.txt
1|vertex 1 lies beyond 10000000 on an axis|walkboxes a.wbox $root/far.txt
1|is not a WAV file with sound in it|sound a.aud $picture
1|cannot be used as a picture: not a picture file of a known kind|texture a.d3dtx $root/text.txt
1|there is no picture file|texture a.d3dtx $root/absent.png
1|"a.png" is not a file name ending in .d3dtx|texture a.png $picture
1|is not a WAV file with sound in it|sound a.aud $root/absent.wav
1|"a.txt" is not a file name ending in .dlog|dialog a.txt $root/talk.txt
1|absent.txt cannot be read: No such file or directory|dialog a.dlog $root/absent.txt
1|line 1: a statement comes after a part|dialog a.dlog $root/d-nopart.txt
1|line 2: there is no part "Nowhere"|dialog a.dlog $root/d-target.txt
1|line 3: a part's choices come after its other statements|dialog a.dlog $root/d-order.txt
1|line 3: nothing follows a goto without a condition|dialog a.dlog $root/d-goto.txt
1|line 3: there is a part "door" before this one|dialog a.dlog $root/d-twice.txt
1|line 2: a condition names no key|dialog a.dlog $root/d-cond.txt
1|line 2: a statement is|dialog a.dlog $root/d-word.txt
1|the dialog has no part|dialog a.dlog $root/d-empty.txt
1|"database n" (1 to 511) comes before the first part|dialog a.dlog $root/d-db.txt
1|line 2: the parts "A" -> "B" -> "A" go round for ever with nothing said or offered|dialog a.dlog $root/d-round.txt
1|line 5: the part "Wait" goes round to itself for ever with nothing said or offered|dialog a.dlog $root/d-self.txt
1|line 16385: the dialog has more parts and statements than the 16384 nodes a graph may hold|dialog a.dlog $root/d-huge.txt
1|d-utf16.txt line 1, column 2: a zero byte, which no text holds (a UTF-16 text without its byte-order mark?)|dialog a.dlog $root/d-utf16.txt
1|talk.txt line 1: a translation names its language ("language french"), which is not the dialog's own, english|dialog a.dlog $root/talk.txt $root/talk.txt
1|t-deed.txt line 8: the dialog has a set of "Met" here, not a set of "Seen"; a translation changes only what is said|dialog a.dlog $root/talk.txt $root/t-deed.txt
1|t-short.txt line 3: the part "Door" has 3 statements in the dialog and 2 here|dialog a.dlog $root/talk.txt $root/t-short.txt
1|talk_fr.txt line 2: there is a translation into french before this one|dialog a.dlog $root/talk.txt $root/talk_fr.txt $root/talk_fr.txt
1|t-lang.txt line 2: "language name" comes before the first part and names one of english|dialog a.dlog $root/t-lang.txt
1|t-latin1.txt line 2, column 7: the byte 0xE9 is not UTF-8; save the text as UTF-8|font a.font $font 20 $root/t-latin1.txt
1|t-latin1.txt line 2, column 7: the byte 0xE9 is not UTF-8; save the text as UTF-8|dialog a.dlog $root/talk.txt $root/t-latin1.txt
1|absent.txt cannot be read: No such file or directory|font a.font $font 20 $root/absent.txt
1|glyphs do not fit one page of 4096x4096 texels: the page is full at U+|font a.font $font 256 $root/many.txt
1|d-utf16.txt line 1, column 2: a zero byte, which no text holds (a UTF-16 text without its byte-order mark?)|font a.font $font 20 $root/d-utf16.txt
1|d-utf16.txt line 1, column 2: a zero byte, which no text holds (a UTF-16 text without its byte-order mark?)|prefs prefs_a.prop $root/d-utf16.txt
1|d-utf16.txt line 1, column 2: a zero byte, which no text holds (a UTF-16 text without its byte-order mark?)|walkboxes a.wbox $root/d-utf16.txt
1|does not begin with prefs_|prefs game.prop $root/game.txt
1|line 1: a line is "key = value"|prefs prefs_a.prop $root/text.txt
1|there is no "key = value" line|prefs prefs_a.prop $root/d-empty.txt
CASES
out=$("$tool" "$root/bad" light good.prop 1 1 1 1 10 quad a.d3dmesh "$root/text.txt" 1 1 2>/dev/null)
[ "$?" -eq 1 ] || fail "a failing writer after a good one: exit 0"
[ "$(ls "$root/bad")" = "good.prop" ] || { fail "a failing writer after a good one: other files"; ls "$root/bad"; }
# A writer that fails part way, after the engine wrote some of its files itself (one module file's
# name is taken by a folder), leaves none of the files it made; what was there before stays.
mkdir -p "$root/taken/Properties/Modules/module_scene.prop"
printf 'mine\n' >"$root/taken/Properties/Modules/notes.txt"
"$tool" "$root/taken" module-defaults >/dev/null 2>&1 && fail "module-defaults over a taken name: exit 0"
[ "$(ls "$root/taken/Properties/Modules" | tr '\n' ' ')" = "module_scene.prop notes.txt " ] ||
    { fail "module-defaults that failed left files"; ls "$root/taken/Properties/Modules"; }
# What another program writes into the folder while a writer runs stays when the writer fails: the
# writer reads its input from a pipe, and the other file is written once the writer has opened it.
mkdir "$root/shared"
mkfifo "$root/slow.txt"
"$tool" "$root/shared" walkboxes a.wbox "$root/slow.txt" >/dev/null 2>&1 &
writer=$!
exec 3>"$root/slow.txt"
printf 'theirs\n' >"$root/shared/other.txt"
mkdir "$root/shared/their-folder"
printf 'v 0 0 0\n' >&3
exec 3>&-
wait $writer && fail "walkboxes without a triangle: exit 0"
[ "$(ls "$root/shared" | tr '\n' ' ')" = "other.txt their-folder " ] ||
    { fail "a failing writer removed another program's files"; ls "$root/shared"; }
exit $failed
