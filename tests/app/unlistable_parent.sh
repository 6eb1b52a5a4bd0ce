#!/bin/sh
# A game, and the engine with its data, below folders the player may pass through but not list
# (mode 0711, as shared and installed trees often are), run by an unprivileged player: the game
# starts, its boot script and a script from its zip run, the engine's effects load, and no line
# names a host path in the engine's own form (lower case, backslashes).
# usage: unlistable_parent.sh <zarn> <demo folder>
set -u
zarn=$1
demo=$2
. "$(dirname "$0")/user_folders.sh"
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $1"; failed=1; }

# Only another user meets a folder it may not list: the owner (and root) may list it.
[ "$(id -u)" -eq 0 ] || { echo "unlistable_parent.sh: needs root to run the game as another user"; exit 77; }
command -v setpriv >/dev/null 2>&1 || { echo "unlistable_parent.sh: no setpriv to run as a player"; exit 77; }
player="setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all"

shared="$root/Shared Games"
mkdir -p "$shared/Engine" "$shared/Lighthouse"
cp -R "$demo/." "$shared/Lighthouse/"
cp "$zarn" "$shared/Engine/zarn"
cp -R "$(dirname "$zarn")/zarn-data" "$shared/Engine/"
chmod -R a+rX "$shared/Engine" "$shared/Lighthouse"
chmod 0711 "$root" "$shared"
mkdir -p "$root/player/docs" "$root/player/config" "$root/player/data" "$root/player/run"
chmod 700 "$root/player/run"
chown -R 65534:65534 "$root/player"
if $player ls "$shared" >/dev/null 2>&1; then
    echo "unlistable_parent.sh: the player can list the shared folder; nothing to test here"
    exit 77
fi

out=$(cd "$root/player" && $player env HOME="$root/player" XDG_DOCUMENTS_DIR="$root/player/docs" \
    XDG_CONFIG_HOME="$root/player/config" XDG_DATA_HOME="$root/player/data" XDG_RUNTIME_DIR="$root/player/run" \
    XDG_STATE_HOME="$root/player/state" XDG_CACHE_HOME="$root/player/cache" \
    "$shared/Engine/zarn" --headless --frames 40 "$shared/Lighthouse" 2>&1)
code=$?
[ "$code" -eq 0 ] || fail "the run ended with $code"
for line in "Demo: the boot script is running" "Demo: a script from a zip file ran"; do
    printf '%s\n' "$out" | grep -qF "$line" || fail "no \"$line\""
done
for line in "cannot be opened or has no readable directory" "cannot read _boot.lua" \
    "compiled effect is missing or damaged" "shared games" "\\pack\\"; do
    printf '%s\n' "$out" | grep -qF -- "$line" && fail "a line with \"$line\""
done
[ "$failed" -eq 0 ] && echo "ok   a game below a folder the player cannot list" || printf '%s\n' "--- run:" "$out"
exit $failed
