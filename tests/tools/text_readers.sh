#!/bin/sh
# Every reader of a text, the engine's and its tools', given one text in every form an editor saves
# it in: each takes UTF-8 with and without its byte-order mark (or two), UTF-16 with its mark
# (either byte order), and lines ended by CR LF, by a lone CR (old Mac editors), by LF CR, or by
# all of these mixed, as the same text, and refuses Latin-1 ("ANSI") and UTF-16 without its mark in
# the same words, naming the line (whatever its line ends), the column and the byte, leaving nothing
# written. The readers are
# the table below; check_text_readers.py fails on a text read anywhere else.
# usage: text_readers.sh <zarn> <zarnres> <zarnfxc> <scriptref> <source folder>
set -u
zarn=$1
zarnres=$2
zarnfxc=$3
scriptref=$4
source=$5
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $1"; failed=1; }
export XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" HOME="$root/home"

# form <form> <in> <out>: the UTF-8 text in as an editor saves it in that form.
form() {
    python3 - "$@" <<'PY'
import sys
form, source, target = sys.argv[1:4]
text = open(source, encoding="utf-8").read()
# Every line end in turn; a blank line ends as the line before it did, so that no two forms meet.
def mixed(text):
    ends, out, end = ["\r\n", "\n", "\r", "\n\r"], [], "\n"
    lines = text.split("\n")
    for number, line in enumerate(lines[:-1]):
        if line:
            end = ends[number % len(ends)]
        out.append(line + end)
    return "".join(out) + lines[-1]
data = {
    "utf8": text.encode("utf-8"),
    "utf8-mark": b"\xef\xbb\xbf" + text.encode("utf-8"),
    "utf16le-mark": b"\xff\xfe" + text.encode("utf-16-le"),
    "utf16be-mark": b"\xfe\xff" + text.encode("utf-16-be"),
    "crlf": text.replace("\n", "\r\n").encode("utf-8"),
    "cr": text.replace("\n", "\r").encode("utf-8"),
    "lfcr": text.replace("\n", "\n\r").encode("utf-8"),
    "mixed": mixed(text).encode("utf-8"),
    "latin1-lfcr": text.replace("\n", "\n\r").encode("latin-1", errors="replace"),
    "latin1-mixed": mixed(text).encode("latin-1", errors="replace"),
    "utf8-marks": b"\xef\xbb\xbf\xef\xbb\xbf" + text.encode("utf-8"),
    "latin1": text.encode("latin-1", errors="replace"),
    "utf16le": text.encode("utf-16-le"),
}[form]
open(target, "wb").write(data)
PY
}

# Each reader: its name, the text it is given (with an "é" where the refusal is to name it), and
# the place of that "é". read_<name> <file> <output folder> runs it; it prints what it says.
printf '[Door]\nKEEPER: Caf\303\251 is shut.\n' >"$root/dialog.txt"
printf '[Door]\nKEEPER: The caf is shut.\n' >"$root/english.txt"
printf 'language french\n[Door]\nGARDIEN: Caf\303\251 ferm\303\251.\n' >"$root/translation.txt"
printf '# the keeper\nGame Window Name = Caf\303\251\n' >"$root/prefs.txt"
printf 'v 0 0 0\nv 1 0 0 # caf\303\251\nv 1 0 1\nt 0 1 2\n' >"$root/walkboxes.txt"
printf 'Caf\303\251 ferm\303\251\n' >"$root/font.txt"
{ printf '# Caf\303\251\n'; cat "$source/tools/zarnfxc/Flat.fx"; } >"$root/effect.txt"
{ printf 'Caf\303\251\n'; cat "$source/docs/script-functions.md"; } >"$root/reference.txt"
printf -- '-- the keeper\nprint("Caf\303\251 " .. "ferm\303\251")\n' >"$root/script.txt"
printf 'the keeper\nCaf\303\251 ferm\303\251\nthird line\n' >"$root/gettext.txt"

read_dialog() { "$zarnres" "$2" dialog a.dlog "$1"; }
read_translation() { "$zarnres" "$2" dialog a.dlog "$root/english.txt" "$1"; }
read_voices() { "$zarnres" "$2" voices a.dlog "$1"; }
read_prefs() { "$zarnres" "$2" prefs prefs_a.prop "$1"; }
read_walkboxes() { "$zarnres" "$2" walkboxes a.wbox "$1"; }
read_font() { "$zarnres" "$2" font a.font "$font" 12 "$1"; }
read_effect() { "$zarnfxc" "$1" "$2/a.zarnfxb"; }
read_reference() { "$scriptref" --check "$1"; }
read_script() {
    mkdir -p "$2/game/Pack"
    cp "$1" "$2/game/Pack/_boot.lua"
    "$zarn" --headless --frames 2 "$2/game"
}
# A script's own read of a text: its lines as the script sees them, one LF apart.
read_gettext() {
    mkdir -p "$2/game/Pack/default"
    cp "$1" "$2/game/Pack/default/gettext.txt"
    printf '%s\n' 'local t = GetTextFileContents("gettext.txt")' 'if t == "" then error("no text") end' \
        'local n = 0' 'for l in string.gmatch(t, "([^\n]*)\n?") do if l ~= "" then n = n + 1; print("line " .. n .. " [" .. l .. "]") end end' \
        >"$2/game/Pack/_boot.lua"
    # A script's error does not end the run: the error the script raises stands for the refusal.
    said=$("$zarn" --headless --frames 2 "$2/game" 2>&1)
    printf '%s\n' "$said"
    case $said in *"no text"*) return 1 ;; esac
}

# name|text|line|column|what a good read shows (empty: nothing in particular)
while IFS='|' read -r name text line column shows; do
    for f in utf8 utf8-mark utf8-marks utf16le-mark utf16be-mark crlf cr lfcr mixed latin1 latin1-lfcr latin1-mixed utf16le; do
        out=$root/out.$name.$f
        mkdir -p "$out"
        form "$f" "$root/$text" "$root/$name.$f.txt"
        said=$(read_$name "$root/$name.$f.txt" "$out" 2>&1)
        got=$?
        case $f in
        latin1* | utf16le)
            # The engine names a script by the name it loads it under.
            file=$name.$f.txt
            [ "$name" = script ] && file=_boot.lua
            [ "$name" = gettext ] && file='GetTextFileContents: "gettext.txt"'
            if [ "$f" != utf16le ]; then
                want="$file line $line, column $column: the byte 0xE9 is not UTF-8; save the text as UTF-8"
            else
                want="$file line 1, column 2: a zero byte, which no text holds"
            fi
            [ "$got" -ne 0 ] || fail "$name took $f"
            printf '%s' "$said" | grep -qF "$want" || fail "$name refused $f without \"$want\": $said"
            [ -z "$(find "$out" -type f ! -path "*/game/*")" ] || fail "$name wrote files from $f: $(find "$out" -type f)"
            ;;
        *)
            [ "$got" -eq 0 ] || fail "$name did not take $f: $said"
            [ -z "$shows" ] || printf '%s' "$said" | grep -qF "$shows" || fail "$name read $f as other text: $said"
            ;;
        esac
    done
done <<READERS
dialog|dialog.txt|2|12|
translation|translation.txt|3|13|
voices|dialog.txt|2|12|KEEPER: Café is shut.
prefs|prefs.txt|2|23|
walkboxes|walkboxes.txt|2|14|
font|font.txt|1|4|
effect|effect.txt|1|6|
reference|reference.txt|1|4|
script|script.txt|2|11|Café fermé
gettext|gettext.txt|2|4|line 2 [Café fermé]
READERS

# The same text read through each form makes the same file.
for name in dialog translation prefs walkboxes font; do
    for f in utf8-mark utf8-marks utf16le-mark utf16be-mark crlf cr lfcr mixed; do
        for made in "$root/out.$name.utf8"/*; do
            cmp -s "$made" "$root/out.$name.$f/$(basename "$made")" || fail "$name made another file from $f"
        done
    done
done
# The settings store an installer or the system's registry editor leaves (UTF-16 with its mark
# and CR LF there) is read in every form a text is.
printf '[HKEY_CURRENT_USER\\Software\\Corvane Games\\Readers]\n"Place" = "Caf\303\251"\n' >"$root/registry.txt"
mkdir -p "$root/regame/Pack"
printf '%s\n' 'print("place [" .. tostring(RegistryGetValue("Readers", "Place")) .. "]")' \
    >"$root/regame/Pack/_boot.lua"
for f in utf8 utf8-mark utf8-marks utf16le-mark utf16be-mark crlf cr lfcr mixed; do
    mkdir -p "$root/regcfg.$f/zarn"
    form "$f" "$root/registry.txt" "$root/regcfg.$f/zarn/registry.cfg"
    said=$(XDG_CONFIG_HOME="$root/regcfg.$f" "$zarn" --headless --frames 2 "$root/regame" 2>&1)
    printf '%s' "$said" | grep -qF "place [Café]" || fail "the settings store was not read in $f: $said"
done
[ "$failed" -eq 0 ] && echo "ok   every reader takes every text form and refuses the rest alike"
exit $failed
