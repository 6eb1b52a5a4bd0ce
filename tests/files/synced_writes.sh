#!/bin/sh
# Every file a game's run puts in place and every folder it makes is on the device as a power cut
# would find it: strace follows three runs (the first, a second over the first's files, and one
# without the desktop's documents and runtime folders, whose fallbacks the engine makes) and
# check_synced_trace.py reads what they did. Exits 77 (skipped) without strace.
# usage: synced_writes.sh <zarn> <zarnres> <checkout>
set -u
zarn=$1
zarnres=$2
checkout=$3
command -v strace >/dev/null 2>&1 || { echo "synced_writes.sh: no strace (scripts/setup installs it)"; exit 77; }
. "$checkout/tests/app/user_folders.sh"
trap 'rm -rf "$root"' EXIT
failed=0

game=$root/game
mkdir -p "$game/Pack/default"
cp "$checkout/docs/examples/hello_room/sign.png" "$game/Pack/default/pic.png"
"$zarnres" "$game/Pack/default" module-defaults quad sign.d3dmesh "$checkout/docs/examples/hello_room/sign.png" 2 1 \
    >/dev/null || { echo "FAIL zarnres could not make the game's data"; exit 1; }
cat >"$game/Pack/default/_boot.lua" <<'LUA'
local user = FileGetUserDirectory()
ScreenShot("shot.png")
TextureConvert("pic.png", "conv")
SaveGame("slot")
SaveGameIncremental("auto")
SavePrefs()
Create("made.prop", true)
AnimationCreate("walk.anm")
LanguageCreateDatabase("words")
SceneCreate("room.scene")
ResourceSaveManifest("manifest.txt")
RegistrySetValue("Game", "name", "value")
FileCopy("slot.save", "copy.save")
FileMakeReadOnly("slot.save")
FileMakeWriteable("slot.save")
FileMakeReadOnly("player.txt")
for _, name in ipairs({"notes.txt", "player-log.txt"}) do
    local f = io.open(user .. name, "a") if f then f:write("line\n") f:close() end
end
local f = io.open(user .. "whole.txt", "w") if f then f:write("whole") f:close() end
io.output(user .. "output.txt") io.write("output") io.output():close()
left = io.open(user .. "left-open.txt", "w") if left then left:write("put in place at the end") end
LUA

user="$XDG_DOCUMENTS_DIR/Corvane Games/game"
run() {
    rm -f "$root"/trace.*
    strace -ff -y -qq -e trace=fsync,fdatasync,syncfs,rename,renameat,renameat2,link,linkat,mkdir,mkdirat \
        -o "$root/trace" "$zarn" --headless --frames 5 "$game" >"$root/out" 2>&1
    python3 "$checkout/tests/files/check_synced_trace.py" "$root" "$root"/trace.* || {
        echo "FAIL $1"; failed=1; }
}
run "the first run"
# Files another program put there, which the engine did not make: changed through copies.
printf 'the player\n' >"$user/player.txt"
printf 'the player\n' >"$user/player-log.txt"
run "a second run over the first one's files"
unset XDG_DOCUMENTS_DIR XDG_RUNTIME_DIR
run "a run that makes the fallback documents and runtime folders"
[ -d "$XDG_DATA_HOME/zarn/Documents/Corvane Games/game" ] ||
    { echo "FAIL the fallback documents folder was not used"; failed=1; }
[ "$failed" -eq 0 ] && echo "every rename and new folder of the runs was synced"
exit $failed
