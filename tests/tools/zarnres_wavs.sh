#!/bin/sh
# zarnres makes a sound from each WAV as ffmpeg and sox write them (WAVE_FORMAT_EXTENSIBLE for 24
# bits, float, rates above 48 kHz; A-law and mu-law; a LIST chunk of tags; RF64; into a pipe, where
# ffmpeg leaves the sizes all ones, or zeros in RF64's "ds64", and sox a placeholder past the file's
# end), prints only its own lines, and the Ogg Vorbis inside each lasts as
# long as the WAV (a second). A WAV the engine does not play is refused with what it is.
# usage: zarnres_wavs.sh <zarnres>
zarnres=$1
root=$(mktemp -d /tmp/zarnres-wavs-XXXXXX)
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }

tone() { # <file> <ffmpeg codec> <rate> <channels>
    ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=$3:duration=1" \
        -ac "$4" -c:a "$2" "$root/$1" || fail "ffmpeg could not write $1"
}
tone s16-tags.wav pcm_s16le 44100 1
tone s24.wav pcm_s24le 48000 2
tone s32.wav pcm_s32le 22050 1
tone f32.wav pcm_f32le 44100 2
tone s16-96k.wav pcm_s16le 96000 2
tone alaw.wav pcm_alaw 8000 1
tone mulaw.wav pcm_mulaw 8000 1
piped() { # <file> <ffmpeg codec> <rate> <channels>: into a pipe, as `ffmpeg ... -f wav - | ...` writes
    ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=$3:duration=1" \
        -ac "$4" -c:a "$2" -f wav - | cat >"$root/$1" || fail "ffmpeg could not write $1"
}
piped pipe-s16.wav pcm_s16le 44100 1
piped pipe-s24.wav pcm_s24le 48000 2
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=1" \
    -c:a pcm_s16le -rf64 always -f wav - | cat >"$root/pipe-rf64.wav" || fail "ffmpeg could not write pipe-rf64.wav"
sox -n -r 44100 -b 16 -c 1 -t wav - synth 1 sine 440 2>/dev/null | cat >"$root/sox-pipe.wav" ||
    fail "sox could not write sox-pipe.wav"
sox -n -r 48000 -b 24 -c 2 -t wav - synth 1 sine 440 2>/dev/null | cat >"$root/sox-pipe24.wav" ||
    fail "sox could not write sox-pipe24.wav"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=1" \
    -c:a pcm_s16le -rf64 always "$root/rf64.wav" || fail "ffmpeg could not write rf64.wav"
sox -n -r 96000 -b 24 -c 2 "$root/sox24.wav" synth 1 sine 440 || fail "sox could not write sox24.wav"
sox -n -r 44100 -e floating-point -b 32 -c 1 "$root/soxfloat.wav" synth 1 sine 440 || fail "sox could not write soxfloat.wav"

for wav in s16-tags s24 s32 f32 s16-96k alaw mulaw sox24 soxfloat pipe-s16 pipe-s24 rf64 pipe-rf64 sox-pipe sox-pipe24; do
    out=$("$zarnres" "$root" sound "$wav.aud" "$root/$wav.wav" 2>&1)
    code=$?
    [ "$code" -eq 0 ] || fail "$wav: zarnres ended with $code: $out"
    other=$(printf '%s\n' "$out" | grep -v '^zarnres: ')
    [ -z "$other" ] || fail "$wav: lines not zarnres's own: $other"
    python3 -c "import sys; d = open(sys.argv[1], 'rb').read(); open(sys.argv[2], 'wb').write(d[d.index(b'OggS'):])" \
        "$root/$wav.aud" "$root/$wav.ogg" || { fail "$wav: no Ogg data in $wav.aud"; continue; }
    length=$(soxi -D "$root/$wav.ogg" 2>/dev/null)
    [ "$length" = "1.000000" ] || fail "$wav: the sound lasts $length s, the WAV 1 s"
done

# A WAV the engine does not play is refused by zarnres's own line, saying what it is.
refused() { # <file> <what zarnres says of it>
    out=$("$zarnres" "$root" sound refused.aud "$root/$1" 2>&1) && fail "$1 was taken"
    printf '%s\n' "$out" | grep -v '^zarnres' && fail "lines not zarnres's own for $1"
    printf '%s\n' "$out" | grep -qF "zarnres sound: $root/$1 cannot be used: $2" || fail "$1: $out"
}
tone adpcm.wav adpcm_ms 22050 1
tone six.wav pcm_s16le 48000 6
tone f64.wav pcm_f64le 44100 2
refused adpcm.wav "the file is not a kind of sound this engine plays (a WAV of coding 0x0002 (Microsoft ADPCM) with 4 bits per sample)"
refused six.wav "the file is not a kind of sound this engine plays (a WAV of 6 channels; this engine plays mono and stereo sounds)"
refused f64.wav "the file is not a kind of sound this engine plays (a WAV of coding 0x0003 (float) with 64 bits per sample)"

[ "$failed" -eq 0 ] && echo "ok   zarnres makes sounds from the WAVs ffmpeg and sox write"
exit $failed
