#!/bin/sh
# What the guide says of languages, voices and dialog keys, in a game made with its tools: a
# translation made by zarnres reads where its language is the first open one that has the line,
# and a second open language adds to the first; a line's voice is the WAV named after its record,
# a language's own from its localization folder; a font made with the texts draws their accents,
# one glyph each; a dialog that tests keys the game never made says so once, and the part it can
# offer nothing in ends the run, so the guide's wait loop ends.
# usage: guide_languages.sh <zarn> <zarnres> <checkout>
set -u
zarn=$1
zarnres=$2
checkout=$3
. "$(dirname "$0")/user_folders.sh"
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $1"; failed=1; }
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
examples=$checkout/docs/examples/lighthouse

game=$root/game/Pack/default
mkdir -p "$game/Localized/french" "$game/Localized/english"
{ echo "database 12"; cat "$examples/keeper.txt"; } >"$root/keeper.txt"
printf 'trouv\303\251\n' >"$root/words.txt"
"$zarnres" "$game" module-defaults dialog keeper.dlog "$root/keeper.txt" "$examples/keeper_fr.txt" \
    font ascii.font "$font" 20 font latin.font "$font" 20 "$root/keeper.txt" "$examples/keeper_fr.txt" "$root/words.txt" \
    >/dev/null || { echo "FAIL zarnres"; exit 1; }
# "Who goes there?" is the keeper's second line: record 12 x 4096 + 2. Each language's voice lies
# in its own folder, as the guide asks of a game that opens more than one, each of another length.
sox -n -r 22050 -b 16 -c 1 "$game/Localized/english/49154.wav" synth 0.7 sine 440 2>/dev/null &&
    sox -n -r 22050 -b 16 -c 1 "$game/Localized/french/49154.wav" synth 0.4 sine 660 2>/dev/null ||
    { echo "FAIL sox"; exit 1; }

cat >"$game/_boot.lua" <<'LUA'
function ShowLine(id)
    print(string.format("Line: %s: %s (%.1f s)", SubtitleGetPrefix(id), SubtitleGetText(id), SubtitleGetLength(id)))
end
SubtitleSetCreateCallback("ShowLine")
MAKE_KEYS = true
FRENCH_ONLY = false
if MAKE_KEYS then
    for _, key in ipairs({"Met Keeper", "Came Back", "Trusted", "Warned"}) do
        PropertyCreate(GameLogicGet(), key, "bool", false)
    end
end
local function Talk(label)
    if MAKE_KEYS then
        PropertySet(GameLogicGet(), "Met Keeper", false)
    end
    local talk = DlgRun("keeper.dlog")
    while DlgIsRunning(talk) and DlgGetNumChoices(talk) <= 0 do
        Yield()
    end
    print(label .. ": the wait ended; choices: " .. DlgGetNumChoices(talk) .. ", first: " .. tostring(DlgGetChoiceText(talk, 1)))
    DlgStop(talk)
end
function RoomOpened() end
SceneCreate("room.scene")
SceneOpen("room.scene", "RoomOpened")
LocalizationClearAll()
LocalizationSetEnabled("english", true)
ThreadStart(function()
    while not SceneIsActive("room.scene") do
        Yield()
    end
    if FRENCH_ONLY then
        LocalizationSetEnabled("english", false)
        LocalizationSetEnabled("french", true)
        Talk("french")
        EngineQuit()
        return
    end
    Talk("english")
    LocalizationSetEnabled("french", true)
    Talk(table.concat(LocalizationGetAll(), " and "))
    LocalizationSetEnabled("english", false)
    Talk("french")
    local sign = AgentCreate("Sign", "module_text.prop", {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, "room.scene")
    Yield()
    for _, font in ipairs({"ascii.font", "latin.font"}) do
        TextSetFont(sign, font)
        Yield()
        local function Width(text) return TextGetWidth(sign, text) end
        print(font .. ": trouv\195\169 is as wide as trouve: " .. tostring(Width("trouv\195\169") == Width("trouve")) ..
              ", as trouv?: " .. tostring(Width("trouv\195\169") == Width("trouv?")))
    end
    EngineQuit()
end)
LUA
run() { "$zarn" --headless --frames 400 "$root/game" 2>&1; }

out=$(run)
expected="Line: KEEPER: Who goes there? (0.7 s)
english: the wait ended; choices: 2, first: A friend
Line: KEEPER: Who goes there? (0.7 s)
english and french: the wait ended; choices: 2, first: A friend
Line: GARDIEN: Qui va là ? (0.4 s)
french: the wait ended; choices: 2, first: Un ami
ascii.font: trouvé is as wide as trouve: false, as trouv?: true
latin.font: trouvé is as wide as trouve: true, as trouv?: false"
got=$(printf '%s\n' "$out" | grep -E '^(Line: |english|french|ascii.font|latin.font)')
[ "$got" = "$expected" ] || { fail "the languages, voices and fonts:"; printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$out"; }

# French alone, from the start: its own recording of the line too.
sed -i 's/^FRENCH_ONLY = false$/FRENCH_ONLY = true/' "$game/_boot.lua"
out=$(run)
expected="Line: GARDIEN: Qui va là ? (0.4 s)
french: the wait ended; choices: 2, first: Un ami"
got=$(printf '%s\n' "$out" | grep -E '^(Line: |english|french)')
[ "$got" = "$expected" ] || { fail "french alone:"; printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$out"; }
sed -i 's/^FRENCH_ONLY = true$/FRENCH_ONLY = false/' "$game/_boot.lua"

# Without the keys: each condition hides its statement; said once, and the part ends the run.
sed -i 's/^MAKE_KEYS = true$/MAKE_KEYS = false/' "$game/_boot.lua"
out=$(run)
condition='Dialog graph "keeper.dlog": a condition in part 1, on "Back again?", tests a game-logic key the game never made'
part='Dialog graph "keeper.dlog": part 1 has no choice to offer (the condition of each is false), so nothing can be picked; the run ends'
[ "$(printf '%s\n' "$out" | grep -cF "$condition")" -eq 1 ] || fail "the missing key is not said once: $out"
[ "$(printf '%s\n' "$out" | grep -cF "$part")" -eq 3 ] || fail "the part with nothing to offer does not end each run: $out"
[ "$(printf '%s\n' "$out" | grep -c 'the wait ended; choices: -1')" -eq 3 ] || fail "the wait loop did not end: $out"
printf '%s\n' "$out" | grep -q '^Line: ' && fail "a line hidden by a missing key was said: $out"

[ "$failed" -eq 0 ] && echo "ok   languages, voices, fonts and missing keys as the guide says"
exit $failed
