#!/bin/sh
# dlgtool: the demo's graph loads through the object cache with its folder, nodes and records, and
# is written again byte for byte; files that do not load as graphs give exit 1 and no output file.
# usage: dlgtool.sh <dlgtool> <demo.dlog>
set -u
tool=$1
demo=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $1"; failed=1; }

expected="folders 1
nodes 6
11 DlgNodeStart
12 DlgNodeText
1 DlgNodeChoices
5 DlgNodeExit
4 DlgNodeExchange
12 DlgNodeText
records 6"
out=$("$tool" info "$demo") || fail "info exit $?"
[ "$out" = "$expected" ] || { fail "info printed:"; printf '%s\n' "$out"; }

# Start, text, the choices with the door's exchange and the window's text, then the exit.
out=$("$tool" walk "$demo") || fail "walk exit $?"
[ "$out" = "walk 11 12 1 4 12 5 context 2" ] || { fail "walk printed:"; printf '%s\n' "$out"; }

"$tool" resave "$demo" "$root/again.dlog" || fail "resave exit $?"
cmp -s "$demo" "$root/again.dlog" || fail "the resaved graph differs from the demo's"
# Written from what was read back, the bytes are still the same.
"$tool" resave "$root/again.dlog" "$root/third.dlog" && cmp -s "$demo" "$root/third.dlog" || fail "second resave"

# Damaged and foreign files: one line on stderr, exit 1, nothing written.
printf 'not a graph at all' > "$root/junk.dlog"
head -c 60 "$demo" > "$root/cut.dlog"
for name in junk.dlog cut.dlog; do
    "$tool" resave "$root/$name" "$root/out_$name" 2>"$root/err"
    code=$?
    [ "$code" -eq 1 ] || fail "resave $name: exit $code"
    [ -e "$root/out_$name" ] && fail "resave $name wrote a file"
    grep -q "does not load" "$root/err" || fail "resave $name: no line naming the failure"
    "$tool" info "$root/$name" >/dev/null 2>&1
    [ $? -eq 1 ] || fail "info $name did not fail"
done
"$tool" info "$root/missing.dlog" >/dev/null 2>&1
[ $? -eq 1 ] || fail "info of a missing file did not fail"
"$tool" >/dev/null 2>&1
[ $? -eq 2 ] || fail "no arguments: not a usage error"
exit $failed
