#!/bin/sh
# kzarch replace, remove and layout change an archive in place as a user would try them: the
# layout follows each change, the files read back, and failures leave the archive as it was.
# usage: kzarch_rewrite.sh <kzarch>
set -u
kzarch=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cd "$root" || exit 1
export KZARCH_QUIET=1
failed=0
fail() { echo "FAIL $1"; failed=1; }
layout() { "$kzarch" layout "$1" | tr '\n' ' '; }

printf 'aaaa' >a.txt
printf 'bbbbbbbb' >b.txt
printf 'c' >c.txt
mkdir new
printf 'AAAAAAAAAAAA' >new/A.TXT
for mode in plain chunked; do
    option=""
    [ $mode = chunked ] && option=--chunked
    rm -f game.arc
    "$kzarch" build $option game.arc a.txt b.txt || { echo "FAIL $mode build"; exit 1; }
    if [ $mode = plain ]; then
        [ "$(layout game.arc)" = "ARCHIVE DUMP offset: 0 size: 4 offset: 4 size: 8 Total DataSize = 12 " ] ||
            fail "plain layout: $(layout game.arc)"
    fi

    "$kzarch" replace game.arc new/A.TXT c.txt || fail "$mode replace"
    [ "$("$kzarch" dump game.arc a.txt)" = AAAAAAAAAAAA ] || fail "$mode replaced entry"
    [ "$("$kzarch" dump game.arc b.txt)" = bbbbbbbb ] || fail "$mode moved entry"
    [ "$("$kzarch" dump game.arc c.txt)" = c ] || fail "$mode added entry"
    [ "$(layout game.arc | cut -d" " -f3-14)" = "offset: 0 size: 12 offset: 12 size: 8 offset: 20 size: 1" ] ||
        fail "$mode layout after replace: $(layout game.arc)"

    "$kzarch" remove game.arc A.txt || fail "$mode remove"
    [ "$(layout game.arc | cut -d" " -f3-10)" = "offset: 0 size: 8 offset: 8 size: 1" ] ||
        fail "$mode layout after remove: $(layout game.arc)"

    cp game.arc before.arc
    "$kzarch" remove game.arc missing.txt 2>/dev/null && fail "$mode removing a missing name reported success"
    "$kzarch" replace game.arc absent.txt 2>/dev/null && fail "$mode replacing from a missing file reported success"
    cmp -s game.arc before.arc || fail "$mode failures changed the archive"
done
[ "$(ls -A | tr '\n' ' ')" = "a.txt b.txt before.arc c.txt game.arc new " ] || fail "files left behind: $(ls -A)"

[ $failed -eq 0 ] && echo "ok   kzarch replace, remove, layout"
exit $failed
