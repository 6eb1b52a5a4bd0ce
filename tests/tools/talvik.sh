#!/bin/sh
# talvik as a user runs it: its version, an encode of raw PCM, and a file that fails while the
# next one is still encoded.
# usage: talvik.sh <talvik>
set -u
talvik=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fail() { echo "FAIL $1"; exit 1; }

[ "$("$talvik" -v)" = "Talvik v1.0 (libvorbis 1.0)" ] || fail "version text"
"$talvik" -h >/dev/null || fail "help status"

head -c 88200 /dev/zero > silence.raw
"$talvik" -Q -s 7 -r -o silence.ogg silence.raw || fail "raw encode status"
[ "$(head -c 4 silence.ogg)" = OggS ] || fail "raw encode output"

# A header cut inside its first chunk, then 1 s of 8000 Hz 16-bit mono silence.
printf 'RIFF\004\000\000\000WAVEjunk' > broken.wav
{ printf 'RIFF\244\076\000\000WAVEfmt \020\000\000\000\001\000\001\000\100\037\000\000'
  printf '\200\076\000\000\002\000\020\000data\200\076\000\000'
  head -c 16000 /dev/zero; } > silence.wav
"$talvik" -Q -s 7 broken.wav silence.wav 2>err.txt
[ $? -eq 1 ] || fail "a failed file gives status 1"
grep -q "Unexpected EOF in reading WAV header" err.txt || fail "the failed file's message"
[ ! -e broken.ogg ] || fail "a failed file leaves no output"
[ "$(head -c 4 silence.ogg)" = OggS ] || fail "the next file is still encoded"

"$talvik" 2>/dev/null
[ $? -eq 1 ] || fail "no input gives status 1"
echo "talvik: all cases pass"
