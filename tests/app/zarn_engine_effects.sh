#!/bin/sh
# The engine brings its own effects: a game that ships none gets every built-in effect from the
# engine's data folder, both beside the executable of a build and where an install puts it; a
# game's own file of a built-in effect's name is the one used; and an executable without its data
# folder says the effects are missing. Effects are read when first asked for: the device's start
# always asks for the material it tries the shader quality on, so that one shows either.
# usage: zarn_engine_effects.sh <zarn> <cmake> <build-folder> <zarnfxc> <effect-source>
set -u
zarn=$1
cmake=$2
build=$3
zarnfxc=$4
source=$5
. "$(dirname "$0")/user_folders.sh"
trap 'rm -rf "$root"' EXIT
failed=0
missing="Cannot register effect|The built-in effects are not all registered|is not registered"
quality=NormalMap3Lights_SKN1_BMP1_ENV1_SPC1_LGT1_AMB1

mkdir -p "$root/game/Pack/default"
echo 'print("Effects: the boot script ran")' >"$root/game/Pack/default/_boot.lua"

# check <name> <expect: none|missing|own> <zarn>
check() {
    name=$1 expect=$2
    out=$("$3" --headless --frames 5 "$root/game" 2>&1)
    got=$?
    if [ "$got" -ne 0 ] || ! printf '%s\n' "$out" | grep -qF "Effects: the boot script ran"; then
        echo "FAIL $name: exit $got"; printf '%s\n' "$out"; failed=1; return
    fi
    case $expect in
    none) printf '%s\n' "$out" | grep -qE "$missing" && { echo "FAIL $name: effects missing"; printf '%s\n' "$out"; failed=1; return; } ;;
    missing) printf '%s\n' "$out" | grep -qF "Cannot register effect $quality: its compiled effect is missing" ||
        { echo "FAIL $name: no line for the missing effects"; printf '%s\n' "$out"; failed=1; return; } ;;
    own) printf '%s\n' "$out" | grep -qF "Cannot register effect $quality: its compiled effect is named Flat" ||
        { echo "FAIL $name: the game's own $quality was not the one read"; printf '%s\n' "$out"; failed=1; return; } ;;
    esac
    echo "ok   $name"
}

check build-tree-engine-brings-its-effects none "$zarn"

# The same executable away from its data folder has none.
mkdir -p "$root/alone"
cp "$zarn" "$root/alone/zarn"
check engine-without-its-data-folder missing "$root/alone/zarn"

# Installed: the executable under bin, its data under share/zarn.
if "$cmake" --install "$build" --prefix "$root/prefix" >"$root/install.log" 2>&1; then
    count=$(find "$root/prefix/share/zarn/Effects" -name '*.zarnfxb' | wc -l)
    [ "$count" -eq 301 ] || { echo "FAIL install: $count compiled effects under share/zarn/Effects"; failed=1; }
    check installed-engine-brings-its-effects none "$root/prefix/bin/zarn"
else
    echo "FAIL install"; cat "$root/install.log"; failed=1
fi

# A game's own file comes before the engine's: here the effect "Flat" filed as the quality
# material's, which is refused with a line that names it.
"$zarnfxc" "$source" "$root/game/Pack/default/$quality.zarnfxb" >/dev/null || { echo "FAIL zarnfxc"; failed=1; }
check a-games-own-effect-comes-first own "$zarn"

exit $failed
