#!/bin/sh
# Runs every example block of the Markdown files under docs/, exactly as written, so that a block
# added later is run without editing this test.
#
# A block is a fenced block (``` or ~~~) or an indented one: lines indented by four spaces (or a
# tab) after a blank line, up to the first line indented less. What a block is, and how it runs:
# - The last non-blank line before a block may be a marker for this test, one HTML comment line
#   that the reader does not see:
#     <!-- test: not run: <why> -->      the block is not meant to run (a usage line, a folder
#                                        layout, what the console shows);
#     <!-- test: prints "<text>" ... --> the block prints (or makes the game print) each text, in
#                                        that order, on lines of their own or within them.
# - Shell commands: a block fenced as sh, shell or bash, or one whose first word (after any
#   NAME=value settings) is a path with a "/" (build/release/...) or mkdir, cp or cd. It runs
#   with sh -e from a copy of the checkout (without its build folder) in which each program it
#   names under build/release/ is the built one. It must end with 0, print no script error, and
#   write nothing outside build/ but files it names. A block that copies docs/examples/<name>
#   for an example named on this test's command line is run by that example's own test
#   (guide_<name>, with the example's lines and picture checked), not again here.
# - Lua: every other block. All of them run in one small game made by zarnres (module-defaults),
#   in the order the documents give them, each from a file of its own (<document>-<line>.lua)
#   loaded by the boot script under pcall, so that one that fails is named and the rest still
#   run. The game gives what the guide's prose assumes: a scene "room.scene" that is open, the
#   keeper's dialog "keeper.dlog" of "Writing a dialog" with a font "caption.font", the floor
#   "two_rooms.wbox" of docs/examples/floors, a pointer "hand.d3dtx", the HUD icon
#   "pause_icon.d3dmesh", the sounds "music.aud" and "line.aud", and a player who clicks the left
#   mouse button a few frames in. A Lua block fails when it does not
#   run to its end, when a console line names a place in its file (a script error, a wait outside
#   a thread) or when a text its marker names is not printed; a line that holds such a text is
#   what the block means to print, not a failure. The block of the guide's HUD bar runs again
#   alone, and the picture it keeps (hud_bar.png) must show its three icons side by side.
# usage: docs_examples.sh <zarn> <zarnres> <build folder> <checkout> [<example run by its own test>...]
set -u
zarn=$1
zarnres=$2
build=$3
checkout=$4
shift 4
examples=" $* "
. "$(dirname "$0")/user_folders.sh"
trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $1"; failed=1; }
# The checks between begin and end are one block's; end says "ok" when none of them failed and
# leaves their outcome in block_failed.
begin() { outer=$failed failed=0; }
end() { [ "$failed" -eq 0 ] && echo "ok   $1"; block_failed=$failed; [ "$outer" -eq 0 ] || failed=1; }
errors="ScriptError|Script thread error|attempt to|failed to load|can not be found"

# The blocks: each one's text in $blocks/<document>-<line>, and a line of the index per block
# (document, line, name, fence info or "-", marker), tab-separated.
blocks=$root/blocks
mkdir -p "$blocks"
documents=$(cd "$checkout" && find docs -name '*.md' | sort)
[ -n "$documents" ] || { echo "FAIL no Markdown file under $checkout/docs"; exit 1; }
(cd "$checkout" && awk -v dir="$blocks" '
    function finish(   i, file) {
        if (!open) return
        while (n > 0 && body[n] == "") n--
        file = dir "/" name
        printf "" > file
        for (i = 1; i <= n; i++) print body[i] > file
        close(file)
        print document "\t" first "\t" name "\t" (info == "" ? "-" : info) "\t" mark > (dir "/index")
        open = 0; last = ""
    }
    function start(how,   base) {
        open = 1; n = 0; first = FNR; info = how; document = FILENAME
        base = FILENAME; sub(/.*\//, "", base); sub(/\.md$/, "", base)
        name = base "-" FNR
        mark = last ~ /^<!-- test: .* -->$/ ? last : ""
    }
    FNR == 1 { finish(); blank = 1; last = ""; fence = "" }
    fence != "" {
        if (substr($0, 1, length(fence)) == fence && $0 ~ /^[`~]+[ \t]*$/) { finish(); fence = ""; blank = 0 }
        else body[++n] = $0
        next
    }
    open {
        if ($0 ~ /^(    |\t)/) { sub(/^(    |\t)/, ""); body[++n] = $0; next }
        if ($0 ~ /^[ \t]*$/) { body[++n] = ""; next }
        finish()
    }
    /^(```|~~~)/ {
        fence = substr($0, 1, 3); info = substr($0, 4); gsub(/[`~ \t]/, "", info)
        start(info); next
    }
    blank && $0 ~ /^(    |\t)/ && $0 !~ /^[ \t]*$/ { start(""); sub(/^(    |\t)/, ""); body[++n] = $0; next }
    { blank = $0 ~ /^[ \t]*$/; if (!blank) last = $0 }
    END { finish() }' $documents)
[ -s "$blocks/index" ] || { echo "FAIL no example block in docs/"; exit 1; }

# kind <block file> <fence info> <marker>: skip, shell or lua.
kind() {
    case $3 in "<!-- test: not run: "?*) echo skip; return ;; esac
    case $2 in
    lua) echo lua; return ;;
    sh | shell | bash) echo shell; return ;;
    esac
    word=$(sed -n 1p "$1" | awk '{ for (i = 1; i <= NF && $i ~ /^[A-Za-z_][A-Za-z0-9_]*=/; i++); print $i }')
    case $word in */* | mkdir | cp | cd) echo shell ;; *) echo lua ;; esac
}

# texts <marker>: the texts a prints marker names, one a line.
texts() {
    case $1 in "<!-- test: prints "*) printf '%s\n' "$1" | grep -o '"[^"]*"' | sed 's/^"//; s/"$//' ;; esac
}

# printed <name> <output> <marker>: fails the block when a text its marker names is missing from
# the output, or comes before the one named ahead of it.
printed() {
    missing=$(printf '%s\n' "$2" | awk -v texts="$(texts "$3")" '
        BEGIN { n = split(texts, want, "\n"); i = 1 }
        i <= n && index($0, want[i]) { i++ }
        END { if (i <= n) print want[i] }')
    [ -z "$missing" ] || fail "$1: no line with \"$missing\" (after the ones before it)"
}

# without_expected <marker>: the input lines that hold none of the texts the marker names.
without_expected() {
    awk -v texts="$(texts "$1")" '
        BEGIN { n = split(texts, want, "\n") }
        { for (i = 1; i <= n; i++) if (index($0, want[i])) next; print }'
}

# A shell block, from a fresh copy of the checkout without its build folder.
build_top=build
case $build in "$checkout"/*) build_top=${build#"$checkout"/} build_top=${build_top%%/*} ;; esac
run_shell() {
    name=$1 where=$2 marker=$3
    tree=$root/tree-$name
    mkdir -p "$tree"
    for entry in "$checkout"/* "$checkout"/.[!.]*; do
        case ${entry##*/} in build | .git | "$build_top" | '.[!.]*') continue ;; esac
        cp -R "$entry" "$tree/"
    done
    for program in $(grep -o 'build/release/[^ ;&|)]*' "$blocks/$name" | sort -u); do
        [ -e "$build/${program#build/release/}" ] || continue
        mkdir -p "$tree/$(dirname "$program")"
        ln -sf "$build/${program#build/release/}" "$tree/$program"
    done
    touch "$root/stamp"
    out=$(cd "$tree" && sh -e -c "$(cat "$blocks/$name")" 2>&1 </dev/null)
    got=$?
    [ "$got" -eq 0 ] || fail "$where: the commands ended with $got"
    bad=$(printf '%s\n' "$out" | without_expected "$marker" | grep -E "$errors")
    [ -z "$bad" ] || fail "$where: a script error: $bad"
    printed "$where" "$out" "$marker"
    for file in $(cd "$tree" && find . -newer "$root/stamp" -type f ! -path "./build/*"); do
        grep -qF -- "${file#./}" "$blocks/$name" || fail "$where: the commands wrote ${file#./}, which they do not name"
    done
    [ "$failed" -eq 0 ] || printf '%s\n' "$out"
}

game=$root/game/Pack/default
mkdir -p "$game"
# The keeper's dialog of the guide's "Writing a dialog" with its translation (when the checkout has
# them) and a font to show both with, made as the guide says.
keeper=$checkout/docs/examples/lighthouse/keeper.txt
translation=$checkout/docs/examples/lighthouse/keeper_fr.txt
texts= dialog=
[ -f "$keeper" ] && texts=$keeper
[ -f "$keeper" ] && [ -f "$translation" ] && texts="$keeper $translation"
[ -n "$texts" ] && dialog="dialog keeper.dlog $texts"
# The floor of two rooms the guide's "Walking" walks on, the pointer of "The pointer", the icon of
# "Icons on the screen" and the music and line of "Music under speech".
floor= pointer= icon= sounds=
[ -f "$checkout/docs/examples/floors/two_rooms.txt" ] &&
    floor="walkboxes two_rooms.wbox $checkout/docs/examples/floors/two_rooms.txt"
[ -f "$checkout/docs/examples/hello_room/sign.png" ] &&
    pointer="texture hand.d3dtx $checkout/docs/examples/hello_room/sign.png" &&
    icon="quad pause_icon.d3dmesh $checkout/docs/examples/hello_room/sign.png 0.08 0.04"
[ -f "$checkout/docs/examples/two_paths/arrive.wav" ] &&
    sounds="sound music.aud $checkout/docs/examples/two_paths/arrive.wav sound line.aud $checkout/docs/examples/two_paths/arrive.wav"
# shellcheck disable=SC2086 # the texts' and the writers' words, when there are some
"$zarnres" "$game" module-defaults font caption.font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 20 $texts \
    $dialog $floor $pointer $icon $sounds >/dev/null ||
    { echo "FAIL zarnres module-defaults font dialog floor pointer icon sounds"; exit 1; }
boot=$game/_boot.lua
cat >"$boot" <<'EOF'
-- The context the documents' examples assume: a scene "room.scene" that opens.
function DocsExamplesRoomOpened() end
SceneCreate("room.scene")
SceneOpen("room.scene", "DocsExamplesRoomOpened")
EOF
lua_blocks=""
while IFS='	' read -r document line name info marker; do
    where=$document:$line
    case $marker in
    "" | "<!-- test: not run: "?*" -->" | "<!-- test: prints \""*"\" -->") ;;
    *) fail "$where: the marker \"$marker\" is not one this test knows"; continue ;;
    esac
    case $(kind "$blocks/$name" "$info" "$marker") in
    skip)
        echo "skip $where ($(printf "%s" "$marker" | sed "s|^<!-- test: ||; s| -->$||"))" ;;
    shell)
        example=$(sed -n 1p "$blocks/$name" | sed -n 's|.*cp -R docs/examples/\([^ /]*\).*|\1|p')
        if [ -n "$example" ] && [ "${examples#* $example }" != "$examples" ]; then
            echo "ok   $where (run by guide_$example)"
        else
            begin
            run_shell "$name" "$where" "$marker"
            end "$where (shell)"
        fi ;;
    lua)
        cp "$blocks/$name" "$game/$name.lua"
        lua_blocks="$lua_blocks $name"
        printf '%s\n' "$where	$marker" >"$blocks/$name.about"
        cat >>"$boot" <<EOF
print("example begins: $name")
local ran, message = pcall(dofile, "$name.lua")
print(ran and "example ran: $name" or ("example failed: $name.lua: " .. tostring(message)))
EOF
        ;;
    esac
done <"$blocks/index"

if [ -n "$lua_blocks" ]; then
    cat >>"$boot" <<'EOF'
-- The player: a left click, pressed and released, a few frames in. The game then ends after
-- three seconds of game time, however fast its frames go, so that examples that wait for a line
-- or a walk get there; the frame limit only bounds a game that never ends.
ThreadStart(function()
    for frame = 1, 5 do
        Yield()
    end
    InputMapperQueueEvent(768, 0)
    InputMapperQueueEvent(768, 1)
    Sleep(3)
    EngineQuit()
end)
EOF
    out=$("$zarn" --headless --frames 3000 "$root/game" 2>&1)
    got=$?
    lua_failed=0
    [ "$got" -eq 0 ] || { fail "the examples' game ended with $got"; lua_failed=1; }
    for name in $lua_blocks; do
        IFS='	' read -r where marker <"$blocks/$name.about"
        begin
        bad=$(printf '%s\n' "$out" | grep -F "$name.lua:" | without_expected "$marker")
        [ -z "$bad" ] || fail "$where: $bad"
        if ! printf '%s\n' "$out" | grep -qx "example ran: $name" &&
            ! printf '%s\n' "$out" | grep -q "^example failed: $name.lua:"; then
            fail "$where: the boot script stopped before it"
        fi
        printed "$where" "$(printf '%s\n' "$out" | sed -n "/^example begins: $name\$/,\$p")" "$marker"
        end "$where (lua)"
        [ "$block_failed" -eq 0 ] || lua_failed=1
        echo "$name.lua:" >>"$root/named"
    done
    # A script error that names no example is the test's game failing.
    stray=$(printf '%s\n' "$out" | grep -E "$errors" | grep -vF -f "$root/named")
    [ -z "$stray" ] || { fail "the examples' game: $stray"; lua_failed=1; }
    [ "$lua_failed" -eq 0 ] || printf '%s\n' "$out"
    # The guide's HUD bar, in the picture it keeps: three icons side by side along the bottom,
    # each as wide as it measured, none cut by an edge of the picture and none over another. Its
    # block runs again alone, in the room with one camera made as the guide says, so that no other
    # block's camera or 16:9 frame is in its picture.
    hud=$(grep -lF 'ScreenShot("hud_bar.png")' "$game"/*.lua | head -n 1)
    if [ -n "$hud" ]; then
        begin
        alone=$root/hud/Pack/default
        mkdir -p "$alone"
        cp -R "$game"/. "$alone"/
        cat >"$alone/_boot.lua" <<EOF
SceneCreate("room.scene")
SceneOpen("room.scene", "")
ThreadStart(function()
    while not SceneIsActive("room.scene") do
        Yield()
    end
    CameraActivate(AgentCreate("Camera", "module_camera.prop", {x = 0, y = 1, z = -5}, {x = 0, y = 0, z = 0}, "room.scene"))
end)
dofile("${hud##*/}")
EOF
        find "$XDG_DOCUMENTS_DIR" -name hud_bar.png -exec rm -f {} +
        bar=$("$zarn" --headless --frames 60 "$root/hud" 2>&1)
        wide=$(printf '%s\n' "$bar" | sed -n 's/^Each icon is \([0-9.]*\) of the picture wide.*/\1/p')
        shot=$(find "$XDG_DOCUMENTS_DIR" -name hud_bar.png | head -n 1)
        if [ -z "$wide" ] || [ -z "$shot" ]; then
            fail "the HUD bar: no width of an icon, or no picture hud_bar.png: $bar"
        else
            runs=$("$build/tools/piccompare/piccompare" --runs "$shot" 0 0.86 1 1 30)
            printf '%s\n' "$runs" | awk -v wide="$wide" '
                function off(a, b) { return a - b > 0.01 || b - a > 0.01 }
                NF == 2 { n++; begin[n] = $1; end[n] = $2 }
                END {
                    if (n != 3) { print "the bar shows " n + 0 " icons, not 3"; exit 1 }
                    if (begin[1] < 0.005 || end[3] > 0.995) { print "an icon is cut by an edge"; exit 1 }
                    for (i = 1; i <= 3; i++)
                        if (off(end[i] - begin[i], wide)) { print "icon " i " is not " wide " wide"; exit 1 }
                }' >"$root/hud_runs" ||
                fail "the HUD bar in hud_bar.png: $(cat "$root/hud_runs"); lit columns: $(printf '%s' "$runs" | tr '\n' ',')"
        fi
        end "the HUD bar's picture"
    fi
fi
exit $failed
