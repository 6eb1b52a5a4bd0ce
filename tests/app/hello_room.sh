#!/bin/sh
# Runs the author's guide's "hello room" example as the guide says, in a copy of its own.
# usage: hello_room.sh <zarn> <zarnres> <example-folder>
set -u
zarn=$1
zarnres=$2
example=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/docs" "$root/config" "$root/data" "$root/run"
chmod 700 "$root/run"
export XDG_DOCUMENTS_DIR="$root/docs" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/run"
cp -R "$example" "$root/game"
"$zarnres" "$root/game/Pack/default" module-defaults || { echo "FAIL hello-room: zarnres failed"; exit 1; }
out=$("$zarn" --headless --frames 30 "$root/game" 2>&1)
got=$?
failed=0
for line in "Hello, room: hello_room.scene" "Hello, room: the camera stands at -5"; do
    if ! printf '%s\n' "$out" | grep -qF "$line"; then
        echo "FAIL hello-room: no \"$line\""; failed=1
    fi
done
if [ "$got" -ne 0 ]; then
    echo "FAIL hello-room: exit $got"; failed=1
fi
if printf '%s\n' "$out" | grep -qE "ScriptError|Script thread error|attempt to"; then
    echo "FAIL hello-room: a script failed"; failed=1
fi
# The module sets come from zarnres: the scene's agents find every one they name.
if printf '%s\n' "$out" | grep -qF 'Unable to open "module_'; then
    echo "FAIL hello-room: a module set is missing"; failed=1
fi
[ "$failed" -eq 0 ] && echo "ok   hello-room" || printf '%s\n' "$out"
exit $failed
