#!/bin/sh
# dlgtool: the demo's graph loads through the object cache with its folder, nodes and records, is
# walked, dumped, exported and checked, is written again byte for byte and copied (with its ids or
# new ones: the same walk, dump, export and check); unused lines are purged;
# files that do not load as graphs give exit 1 and no output file.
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

# The dump, the export in each language and the check, against texts made by the tool once and
# checked by eye.
here=$(dirname "$0")
"$tool" dump "$demo" > "$root/dump.txt" || fail "dump exit $?"
cmp -s "$root/dump.txt" "$here/dlgtool/demo_dump.txt" || { fail "dump printed:"; cat "$root/dump.txt"; }
# The export of a graph in each language is the demo's.
check_exports() {
    for language in english french; do
        "$tool" export --open $language "$1" > "$root/export.txt" || fail "export $language of $1 exit $?"
        cmp -s "$root/export.txt" "$here/dlgtool/demo_export_$language.txt" ||
            { fail "export $language of $1 printed:"; cat "$root/export.txt"; }
    done
}
check_exports "$demo"
out=$("$tool" validate "$demo") || fail "validate exit $?"
[ -z "$out" ] || { fail "validate printed:"; printf '%s\n' "$out"; }

# Copies, with the ids kept and with new ones, walk, dump, export and check as the demo's graph
# does (a copied condition has no id, so not even the first copy repeats every byte).
"$tool" copy "$demo" "$root/copy.dlog" || fail "copy exit $?"
"$tool" copy --new-ids "$demo" "$root/fresh.dlog" || fail "copy --new-ids exit $?"
cmp -s "$root/copy.dlog" "$root/fresh.dlog" && fail "a copy with new ids is the copy without them"
for copy in copy fresh; do
    out=$("$tool" walk "$root/$copy.dlog") || fail "walk of $copy exit $?"
    [ "$out" = "walk 11 12 1 4 12 5 context 2" ] || { fail "walk of $copy printed:"; printf '%s\n' "$out"; }
    "$tool" dump "$root/$copy.dlog" > "$root/dump.txt" || fail "dump of $copy exit $?"
    cmp -s "$root/dump.txt" "$here/dlgtool/demo_dump.txt" || { fail "dump of $copy printed:"; cat "$root/dump.txt"; }
    check_exports "$root/$copy.dlog"
    out=$("$tool" validate "$root/$copy.dlog") || fail "validate of $copy exit $?"
    [ -z "$out" ] || { fail "validate of $copy printed:"; printf '%s\n' "$out"; }
done

# Unused lines: a graph of our seed writer holds a record no node uses; "undo..." files are left.
mkdir "$root/purge"
seed="$here/../fuzz/corpus/dlog/start_text"
for name in a.dlog undo_a.dlog foo_undo.dlog; do cp "$seed" "$root/purge/$name"; done
out=$("$tool" purge-lines "$root/purge") || fail "purge-lines exit $?"
[ "$(printf '%s\n' "$out" | cut -f1 | tr '\n' ' ')" = "a.dlog foo_undo.dlog " ] ||
    { fail "purge-lines printed:"; printf '%s\n' "$out"; }
cmp -s "$seed" "$root/purge/undo_a.dlog" || fail "purge-lines changed undo_a.dlog"
cmp -s "$seed" "$root/purge/a.dlog" && fail "purge-lines left a.dlog as it was"
out=$("$tool" purge-lines "$root/purge") || fail "second purge-lines exit $?"
[ -z "$out" ] || { fail "second purge-lines printed:"; printf '%s\n' "$out"; }

# Damaged and foreign files: one line on stderr, exit 1, nothing written.
printf 'not a graph at all' > "$root/junk.dlog"
head -c 60 "$demo" > "$root/cut.dlog"
for name in junk.dlog cut.dlog; do
    "$tool" resave "$root/$name" "$root/out_$name" 2>"$root/err"
    code=$?
    [ "$code" -eq 1 ] || fail "resave $name: exit $code"
    [ -e "$root/out_$name" ] && fail "resave $name wrote a file"
    grep -q "does not load" "$root/err" || fail "resave $name: no line naming the failure"
    "$tool" copy --new-ids "$root/$name" "$root/copy_$name" 2>/dev/null
    [ $? -eq 1 ] || fail "copy $name did not fail"
    [ -e "$root/copy_$name" ] && fail "copy $name wrote a file"
    "$tool" info "$root/$name" >/dev/null 2>&1
    [ $? -eq 1 ] || fail "info $name did not fail"
done
"$tool" info "$root/missing.dlog" >/dev/null 2>&1
[ $? -eq 1 ] || fail "info of a missing file did not fail"
"$tool" >/dev/null 2>&1
[ $? -eq 2 ] || fail "no arguments: not a usage error"
"$tool" copy --fresh "$demo" "$root/x.dlog" >/dev/null 2>&1
[ $? -eq 2 ] || fail "copy with an unknown option: not a usage error"
exit $failed
