#!/bin/sh
# module_defaults: the module files land under Properties/Modules of the folder given, read-only,
# and can be written again; a folder that is not there fails without writing anything.
# usage: module_defaults.sh <module_defaults>
set -u
tool=$1
root=$(mktemp -d)
trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
export MODULE_DEFAULTS_QUIET=1
failed=0
fail() { echo "FAIL $1"; failed=1; }

mkdir -p "$root/data"
"$tool" "$root/data" || fail "first write"
for name in module_null.prop module_dialog.prop; do
    [ -s "$root/data/Properties/Modules/$name" ] || fail "$name missing or empty"
    [ -w "$root/data/Properties/Modules/$name" ] && [ "$(id -u)" -ne 0 ] && fail "$name left writable"
done
"$tool" "$root/data" || fail "writing again over read-only files"
[ "$(ls -A "$root/data/Properties/Modules" | wc -l)" -eq 2 ] || { fail "stray files"; ls -A "$root/data/Properties/Modules"; }

"$tool" "$root/absent" 2>/dev/null && fail "a missing folder reported success"
[ -e "$root/absent" ] && fail "a missing folder was made"
"$tool" 2>/dev/null
[ $? -eq 2 ] || fail "no argument is not a usage error"
exit $failed
