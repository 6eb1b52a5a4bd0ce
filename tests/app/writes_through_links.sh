#!/bin/sh
# Every writer of a game's run (screenshots, texture export and conversion, saves, preference files,
# created resources and scripts' own files) lands inside the user-data folder. Links that something
# else put there before the run, to files and folders outside, and hard links to files outside,
# are replaced or refused, each refusal one line naming the file; no file outside changes.
# usage: writes_through_links.sh <zarn> <zarnres> <checkout>
set -u
zarn=$1
zarnres=$2
checkout=$3
. "$(dirname "$0")/user_folders.sh"
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $1"; failed=1; }

game=$root/game
mkdir -p "$game/Pack/default"
cp "$checkout/docs/examples/hello_room/sign.png" "$game/Pack/default/pic.png"
"$zarnres" "$game/Pack/default" module-defaults quad sign.d3dmesh "$checkout/docs/examples/hello_room/sign.png" 2 1 \
    >/dev/null || { echo "FAIL zarnres could not make the game's data"; exit 1; }
cat >"$game/Pack/default/_boot.lua" <<'EOF'
local user = FileGetUserDirectory()
ScreenShot("shot.png")
TextureExport(Load("sign.d3dtx"))
TextureConvert("pic.png", "conv")
SaveGame("slot")
Create("made.prop", true)
AnimationCreate("walk.anm")
LanguageCreateDatabase("words")
SceneCreate("room.scene")
ResourceSaveManifest("manifest.txt")
for _, mode in ipairs({"w", "a", "r+"}) do
    local f, message = io.open(user .. "notes.txt", mode)
    if f then f:write("script") f:close() print("io " .. mode .. " wrote") else print("io " .. mode .. " refused: " .. message) end
end
EOF

user="$XDG_DOCUMENTS_DIR/Corvane Games/game"
outside=$root/outside
files="shot.png sign.dds slot.save slot.save.tmp prefs.prop prefs.prop.tmp made.prop room.scene room.scene.tmp
       manifest.txt manifest.txt.tmp notes.txt"
folders="Textures Animations Language"

# One run with the user-data folder as the given kind of link left it; its output in $out.
run() {
    kind=$1
    rm -rf "$user" "$outside"
    mkdir -p "$user" "$outside"
    for f in $files; do printf 'outside %s\n' "$f" >"$outside/$f"; done
    for d in $folders; do mkdir "$outside/$d"; done
    case $kind in
    file) for f in $files; do ln -s "$outside/$f" "$user/$f"; done ;;
    folder) for d in $folders; do ln -s "$outside/$d" "$user/$d"; done ;;
    hard) for f in $files; do ln "$outside/$f" "$user/$f"; done ;;
    esac
    out=$("$zarn" --headless --frames 5 "$game" 2>&1)
    for f in $files; do
        [ "$(cat "$outside/$f")" = "outside $f" ] || fail "$kind links: $outside/$f was changed"
    done
    for d in $folders; do
        [ -z "$(ls -A "$outside/$d")" ] || fail "$kind links: something was written into $outside/$d"
    done
}
# Exactly one line that holds all the given words.
one_line() {
    what=$1
    shift
    lines=$(printf '%s\n' "$out" | grep -F -- "$1")
    shift
    for word in "$@"; do lines=$(printf '%s\n' "$lines" | grep -F -- "$word"); done
    [ "$(printf '%s\n' "$lines" | grep -c .)" -eq 1 ] || { fail "$what: not one line"; printf '%s\n' "$out"; }
}

run file
for f in shot.png sign.dds slot.save prefs.prop room.scene manifest.txt; do
    one_line "a link named $f" "$user/$f" "links"
done
for mode in w a r+; do one_line "io.open($mode) of a link" "io $mode refused"; done
[ -L "$user/made.prop" ] || fail "Create replaced a file that was there"

run folder
one_line "TextureConvert into a linked folder" 'TextureConvert: there is no "Textures\' links
one_line "AnimationCreate into a linked folder" 'AnimationCreate: "walk.anm"' links
one_line "LanguageCreateDatabase into a linked folder" "LanguageCreateDatabase:" "$user/Language/" links
printf '%s\n' "$out" | grep -q "^Created \"$user/slot.save\"" || fail "a save beside linked folders was not written"

run hard
# Written whole, the names inside get new files of their own; written in place, a shared file is
# refused.
for f in shot.png sign.dds slot.save prefs.prop room.scene manifest.txt; do
    [ "$(stat -c %h "$user/$f")" -eq 1 ] || fail "$f still shares the outside file"
done
printf '%s\n' "$out" | grep -q "^Created \"$user/slot.save\"" || fail "a save over a shared file was not written"
for mode in w a r+; do one_line "io.open($mode) of a file with other names" "io $mode refused" "other names"; done

exit $failed
