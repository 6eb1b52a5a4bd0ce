#!/bin/sh
# An installed game: Hello room, made with the guide's own commands, then run by the guide's own
# zarn command from a read-only copy by a player who cannot write it (a real unprivileged user:
# root may write anywhere, so a root run would prove nothing). It must print the same lines and
# draw the same picture as the writable run, say nothing about files it could not write, and
# leave the copy as it was.
# usage: guide_installed.sh <zarn> <zarnres> <piccompare> <checkout>
set -u
zarn=$1
zarnres=$2
piccompare=$3
checkout=$4
. "$(dirname "$0")/user_folders.sh"
trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $1"; failed=1; }

# The player: an unprivileged user when this runs as root (as CI does), else the caller.
player=
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null 2>&1 || { echo "guide_installed.sh: no setpriv to run as a player"; exit 77; }
    player="setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all"
fi

# The guide's commands for Hello room, word for word, in a copy of the checkout.
commands=$(awk -v first="    mkdir -p build/examples && cp -R docs/examples/hello_room build/examples/" '
    $0 == first { inside = 1 }
    inside && !/^    / { exit }
    inside { print substr($0, 5) }' "$checkout/docs/authors-guide.md")
run_line=$(printf '%s\n' "$commands" | tail -n 1)
case $run_line in
build/release/apps/zarn/zarn*build/examples/hello_room) ;;
*) echo "FAIL the guide's last Hello room command does not run the game: $run_line"; exit 1 ;;
esac
tree=$root/checkout
mkdir -p "$tree/build/release/tools/zarnres" "$tree/build/release/apps/zarn"
cp -R "$checkout/docs" "$tree/docs"
ln -s "$zarnres" "$tree/build/release/tools/zarnres/zarnres"
# The player runs a copy of the engine (with the data beside it) that any user can read, as an
# installed engine is.
cp "$zarn" "$tree/build/release/apps/zarn/zarn"
cp -R "$(dirname "$zarn")/zarn-data" "$tree/build/release/apps/zarn/"
writable=$(cd "$tree" && sh -e -c "$commands" 2>&1) || { fail "the guide's commands failed"; printf '%s\n' "$writable"; exit 1; }
shot_writable=$(find "$XDG_DOCUMENTS_DIR" -name hello_room.png | head -n 1)
[ -n "$shot_writable" ] || { fail "the writable run kept no picture"; printf '%s\n' "$writable"; exit 1; }

# The installed copy: nobody may write it; the player gets folders of their own.
chmod -R a-w "$tree/build/examples/hello_room"
chmod -R a+rX "$tree"
chmod a+rx "$root"
mkdir -p "$root/player/docs" "$root/player/config" "$root/player/data" "$root/player/run"
chmod 700 "$root/player/run"
[ -n "$player" ] && chown -R 65534:65534 "$root/player"
if (cd "$tree" && $player sh -c 'touch build/examples/hello_room/Pack/default/probe') 2>/dev/null; then
    echo "guide_installed.sh: the player can write the read-only copy; nothing to test here"
    exit 77
fi
touch "$root/stamp"
installed=$(cd "$tree" && $player env HOME="$root/player" XDG_DOCUMENTS_DIR="$root/player/docs" \
    XDG_CONFIG_HOME="$root/player/config" XDG_DATA_HOME="$root/player/data" XDG_RUNTIME_DIR="$root/player/run" \
    XDG_STATE_HOME="$root/player/state" XDG_CACHE_HOME="$root/player/cache" sh -e -c "$run_line" 2>&1)
[ "$?" -eq 0 ] || fail "the installed run ended with an error"

# The same lines of the game, in the same order.
game_lines() { printf '%s\n' "$1" | grep '^Hello, room:'; }
[ -n "$(game_lines "$writable")" ] || fail "the writable run printed no line of the game"
[ "$(game_lines "$writable")" = "$(game_lines "$installed")" ] || fail "the installed run printed other lines"
# Nothing about a file it could not write, and no line in another system's words.
if printf '%s\n' "$installed" | grep -qiE "cannot write|cannot open|not written|access denied|WINDOWS|FileWin32|MetaStream::|\\\\"; then
    fail "the installed run complained about files"
fi
shot=$(find "$root/player/docs" -name hello_room.png | head -n 1)
if [ -z "$shot" ]; then
    fail "the installed run kept no picture in the player's folder"
elif ! "$piccompare" "$shot" "$shot_writable" 2; then
    fail "the installed run drew another picture"
fi
stray=$(find "$tree/build/examples/hello_room" -newer "$root/stamp")
[ -z "$stray" ] || fail "the installed run wrote into the game's folder: $stray"

# A player whose home takes no writes (read-only or full): the room opens all the same, the game
# prints its lines, and each write it cannot make is one line that names the player's file.
mkdir -p "$root/locked/docs" "$root/locked/data" "$root/locked/config" "$root/locked/run"
chmod 700 "$root/locked/run"
[ -n "$player" ] && chown -R 65534:65534 "$root/locked"
chmod a-w "$root/locked/docs" "$root/locked/data"
locked=$(cd "$tree" && $player env HOME="$root/locked" XDG_DOCUMENTS_DIR="$root/locked/docs" \
    XDG_CONFIG_HOME="$root/locked/config" XDG_DATA_HOME="$root/locked/data" XDG_RUNTIME_DIR="$root/locked/run" \
    XDG_STATE_HOME="$root/locked/state" XDG_CACHE_HOME="$root/locked/cache" sh -e -c "$run_line" 2>&1)
[ "$?" -eq 0 ] || fail "the run with a home that takes no writes ended with an error"
[ "$(game_lines "$writable")" = "$(game_lines "$locked")" ] || fail "a home that takes no writes: other lines of the game"
printf '%s\n' "$locked" | grep -q "nothing the game saves can be written this run" ||
    fail "a home that takes no writes: the first line does not say so"
if printf '%s\n' "$locked" | grep -qE "Unable to open|\.tmp|Cannot write the preference file"; then
    fail "a home that takes no writes: a room did not open, or a write was told twice or by its temporary file"
fi
for file in prefs.prop hello_room.png; do
    [ "$(printf '%s\n' "$locked" | grep -c "/$file\" is not written")" -eq 1 ] ||
        fail "a home that takes no writes: not one line for $file"
done

[ "$failed" -eq 0 ] && echo "ok   hello_room installed" || printf '%s\n' "--- writable run:" "$writable" "--- installed run:" "$installed" "--- home without writes:" "$locked"
exit $failed
