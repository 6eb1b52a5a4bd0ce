#!/bin/sh
# kzarch dump: a damaged archive never leaves a half-written output file, while whole dumps reach
# regular files, devices and stdout.
# usage: kzarch_dump.sh <kzarch>
set -u
kzarch=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cd "$root" || exit 1
export KZARCH_QUIET=1
failed=0
fail() { echo "FAIL $1"; failed=1; }

# Five 64 KB chunks; cutting the archive short leaves the header readable but not the last chunks.
head -c 300000 /dev/urandom >big.bin
printf 'hi\n' >small.txt
"$kzarch" build --chunked --chunk-kb 64 whole.arc big.bin small.txt || { echo "FAIL build"; exit 1; }
head -c 200000 whole.arc >cut.arc

printf 'old\n' >kept.bin
chmod 640 kept.bin
"$kzarch" dump cut.arc big.bin kept.bin 2>/dev/null && fail "damaged dump reported success"
[ "$(cat kept.bin)" = old ] || fail "damaged dump changed the existing file"
"$kzarch" dump cut.arc big.bin absent.bin 2>/dev/null && fail "damaged dump to a new file reported success"
[ -e absent.bin ] && fail "damaged dump left a new file"
[ "$(ls -A | wc -l)" -eq 5 ] || { fail "damaged dumps left files behind"; ls -A; }

"$kzarch" dump whole.arc big.bin kept.bin || fail "whole dump over an existing file failed"
cmp -s kept.bin big.bin || fail "whole dump over an existing file differs"
[ "$(stat -c %a kept.bin)" = 640 ] || fail "the replaced file lost its permissions"
"$kzarch" dump whole.arc big.bin new.bin && cmp -s new.bin big.bin || fail "whole dump to a new file"
[ "$("$kzarch" dump whole.arc small.txt)" = hi ] || fail "dump to stdout"
"$kzarch" dump whole.arc big.bin /dev/null || fail "dump to a device"
if [ -w /dev/full ]; then
    "$kzarch" dump whole.arc big.bin /dev/full 2>/dev/null && fail "a failed device write reported success"
fi

[ $failed -eq 0 ] && echo "ok   kzarch dump"
exit $failed
