#!/bin/sh
# zarnfxc: a source compiles into a resource; a source error names its file and line and writes
# nothing (an older file of that name is left as it was); wrong arguments fail.
# usage: zarnfxc.sh <zarnfxc> <sample.fx>
set -u
tool=$1
sample=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $1"; failed=1; }

"$tool" "$sample" "$root/Flat.zarnfxb" -D SKINNING_ON || fail "the sample did not compile"
[ -s "$root/Flat.zarnfxb" ] || fail "the sample's resource is missing or empty"

printf 'effect Bad\nparameter float sX\nparameter colour sY\n' > "$root/Bad.fx"
out=$("$tool" "$root/Bad.fx" "$root/Bad.zarnfxb" 2>&1) && fail "a bad source compiled"
printf '%s' "$out" | grep -qF "Bad.fx:3: unknown parameter type colour" || fail "the error names no line: $out"
[ -e "$root/Bad.zarnfxb" ] && fail "a bad source wrote a file"
cp "$root/Flat.zarnfxb" "$root/Kept.zarnfxb"
"$tool" "$root/Bad.fx" "$root/Kept.zarnfxb" 2>/dev/null && fail "a bad source compiled over a file"
cmp -s "$root/Flat.zarnfxb" "$root/Kept.zarnfxb" || fail "a bad source changed the older file"

"$tool" >/dev/null 2>&1; [ $? -eq 2 ] || fail "no arguments"
"$tool" "$sample" "$root/x.zarnfxb" -D >/dev/null 2>&1; [ $? -eq 2 ] || fail "-D without a name"
"$tool" "$root/missing.fx" "$root/y.zarnfxb" >/dev/null 2>&1 && fail "a missing source"
"$tool" "$sample" "$root/nofolder/z.zarnfxb" >/dev/null 2>&1 && fail "a missing output folder"
[ -e "$root/x.zarnfxb" ] || [ -e "$root/y.zarnfxb" ] && fail "a failed call wrote a file"
exit $failed
