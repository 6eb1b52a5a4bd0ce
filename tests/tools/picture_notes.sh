#!/bin/sh
# Every path a picture file is read by outside the game (zarnres texture and quad, piccompare,
# windowpicture) says what its reader read past (a colour profile not used, the picture shown as
# sRGB) in the one line the engine gives, after the tool's name, once per reading, and nothing for
# a picture with nothing to say; a picture refused is refused with its reader's reason.
# usage: picture_notes.sh <zarnres> <piccompare> <windowpicture>
zarnres=$1
piccompare=$2
windowpicture=$3
root=$(mktemp -d /tmp/picture-notes-XXXXXX)
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }

# Four opaque texels of (200,100,50): a BMP whose profile is said to lie past the file's end, a PNG
# whose profile is no profile, and the same PNG without it.
python3 - "$root" <<'PY' || fail "the pictures could not be made"
import struct, sys, zlib
root = sys.argv[1]
texels = bytes([50, 100, 200, 255]) * 4
header = bytearray(124)
struct.pack_into('<IiiHHIIiiII', header, 0, 124, 4, 1, 1, 32, 3, len(texels), 2835, 2835, 0, 0)
struct.pack_into('<IIII', header, 40, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
struct.pack_into('<I', header, 56, 0x4D424544)
struct.pack_into('<II', header, 112, 124 + len(texels), 4000)
size = 14 + 124 + len(texels)
open(root + '/cut.bmp', 'wb').write(b'BM' + struct.pack('<IHHI', size, 0, 0, 14 + 124) + bytes(header) + texels)
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
def png(extra):
    rows = zlib.compress(b'\0' + bytes([200, 100, 50, 255]) * 4)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 1, 8, 6, 0, 0, 0)) + extra +
            chunk(b'IDAT', rows) + chunk(b'IEND', b''))
open(root + '/junk-profile.png', 'wb').write(png(chunk(b'iCCP', b'junk\0\0' + zlib.compress(b'no profile' * 20))))
open(root + '/plain.png', 'wb').write(png(b''))
# A BMP of 7 bits a pixel: refused, its reader's reason given.
seven = bytearray(40)
struct.pack_into('<IiiHHI', seven, 0, 40, 4, 1, 1, 7, 0)
open(root + '/seven.bmp', 'wb').write(b'BM' + struct.pack('<IHHI', 14 + 40 + 16, 0, 0, 54) + bytes(seven) + bytes(16))
PY

# name|what the line says after the file's name (empty: no line)
while IFS='|' read -r picture said; do
    for path in "zarnres texture" "zarnres quad" piccompare windowpicture; do
        rm -rf "$root/out" && mkdir "$root/out"
        case $path in
        "zarnres texture") out=$("$zarnres" "$root/out" texture a.d3dtx "$root/$picture" 2>&1) ;;
        "zarnres quad") out=$("$zarnres" "$root/out" quad a.d3dmesh "$root/$picture" 1 1 2>&1) ;;
        piccompare) out=$("$piccompare" "$root/$picture" "$root/$picture" 0 2>&1) ;;
        windowpicture) out=$("$windowpicture" changed "$root/$picture" "$root/$picture" 2>&1) ;;
        esac
        status=$?
        [ "$path" = windowpicture ] && [ $status -eq 1 ] && status=0  # 1: the same picture
        [ $status -eq 0 ] || fail "$path $picture: $status: $out"
        line="$path: \"$root/$picture\": $said"
        count=$(printf '%s\n' "$out" | grep -cF "colour profile")
        if [ -z "$said" ]; then
            [ "$count" -eq 0 ] || fail "$path $picture says more than nothing: $out"
            continue
        fi
        # piccompare and windowpicture read the picture twice: a line for each reading.
        want=1
        case $path in piccompare | windowpicture) want=2 ;; esac
        [ "$count" -eq $want ] || fail "$path $picture: $count lines of the profile, not $want: $out"
        [ "$(printf '%s\n' "$out" | grep -cxF "$line")" -eq $want ] || fail "$path $picture: not \"$line\": $out"
    done
done <<'CASES'
cut.bmp|the BMP file's colour profile is not used (it lies outside the file): the picture shows as sRGB; save it again with a profile that fits, or without one
plain.png|
CASES

# The PNG's reason is the library's: the line's form is the same on every path.
for path in "zarnres texture" piccompare; do
    rm -rf "$root/out" && mkdir "$root/out"
    case $path in
    "zarnres texture") out=$("$zarnres" "$root/out" texture a.d3dtx "$root/junk-profile.png" 2>&1) ;;
    piccompare) out=$("$piccompare" "$root/junk-profile.png" "$root/junk-profile.png" 0 2>&1) ;;
    esac
    printf '%s\n' "$out" | grep -qE "^$path: \"$root/junk-profile.png\": the PNG file's colour profile is not used \(.*\): the picture shows as sRGB" ||
        fail "$path junk-profile.png: $out"
done

# A picture its reader refuses: the tools that make resources of it give the reader's reason.
for path in texture quad; do
    rm -rf "$root/out" && mkdir "$root/out"
    case $path in
    texture) out=$("$zarnres" "$root/out" texture a.d3dtx "$root/seven.bmp" 2>&1) ;;
    quad) out=$("$zarnres" "$root/out" quad a.d3dmesh "$root/seven.bmp" 1 1 2>&1) ;;
    esac
    printf '%s\n' "$out" | grep -qF "zarnres $path: $root/seven.bmp cannot be used as a picture: the BMP file's encoding (7 bits, compression 0) is not read" ||
        fail "zarnres $path seven.bmp: $out"
done

[ $failed -eq 0 ] && echo "picture notes: every path says it alike"
exit $failed
