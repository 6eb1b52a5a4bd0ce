#!/bin/sh
# Runs the example of the author's guide's "Errors" section as the guide writes it, in a folder of
# its own: its first indented block is the boot script, its second the command, its third the lines
# the console must show, in that order (other lines may come between).
# usage: guide_errors.sh <zarn> <authors-guide.md>
set -u
zarn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
guide=$2
. "$(dirname "$0")/user_folders.sh"
trap 'rm -rf "$root"' EXIT

# block <n>: the section's n-th indented block, its indent taken off.
block() {
    awk -v want="$1" '
        /^## / { inside = ($0 == "## Errors"); next }
        !inside { next }
        /^    / { if (!open) { count++; open = 1 } if (count == want) print substr($0, 5); next }
        { open = 0 }' "$guide"
}
mkdir -p "$root/my-game/Pack"
block 1 >"$root/my-game/Pack/_boot.lua"
command=$(block 2)
block 3 >"$root/expected"
case $command in
build/release/apps/zarn/zarn\ *) ;;
*) echo "FAIL guide-errors: the second block is no zarn command: $command"; exit 1 ;;
esac
if [ ! -s "$root/my-game/Pack/_boot.lua" ] || [ ! -s "$root/expected" ]; then
    echo "FAIL guide-errors: the section has no example"; exit 1
fi
out=$(cd "$root" && eval "\"\$zarn\" ${command#build/release/apps/zarn/zarn }" 2>&1)
printf '%s\n' "$out" >"$root/out"
failed=0
at=0
while IFS= read -r want; do
    found=$(awk -v want="$want" -v after="$at" 'NR > after && $0 == want { print NR; exit }' "$root/out")
    if [ -z "$found" ]; then
        echo "FAIL guide-errors: no \"$want\" after line $at"; failed=1
        break
    fi
    at=$found
done <"$root/expected"
[ "$failed" -eq 0 ] && echo "ok   guide-errors" || cat "$root/out"
exit $failed
