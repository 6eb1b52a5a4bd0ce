#!/bin/sh
# Runs the zarn executable on the demo game and on broken game folders, each in folders of its own.
# usage: zarn_runs.sh <zarn> <demo-folder> <piccompare> [part]
# The checks fall into parts that share no run, so that ctest runs the parts side by side: steps
# (short demo runs), long (the run to the demo's end), walks, sound, pictures and process (broken
# folders, arguments, signals). Without a part every part runs, one after the other.
set -u
zarn=$1
demo=$2
piccompare=$3
part=${4:-all}
case $part in
all | steps | long | walks | sound | pictures | process) ;;
*) echo "zarn_runs.sh: no part \"$part\""; exit 2 ;;
esac
here=$(dirname "$0")
. "$here/user_folders.sh"
trap 'rm -rf "$root"' EXIT
failed=0

in_part() { [ "$part" = all ] || [ "$part" = "$1" ]; }

# Lines a run shows only with --verbose, and names no line may give (another platform's devices,
# the engine's own classes).
debugging_lines='Enabled localization|DirectInput|gamepad|lobal archive|Creating preferences|a line is said|a set or clear changed|MetaStream::|Xbox|Wii'

# check_clean <name> <output> [quiet]: the demo shows how a game is written, and a game makes none
# of these errors. Quiet prints only a failure.
check_clean() {
    bad=$(printf '%s\n' "$2" | grep -E "Script thread error|not a valid Zarn object|Unable to find" | head -n 5)
    if [ -n "$bad" ]; then
        echo "FAIL $1: a script error in the demo's run"; printf '%s\n' "$bad"; failed=1
    elif [ -z "${3:-}" ]; then
        echo "ok   $1"
    fi
}

# run <zarn arguments...>: sets out and got. A run of the same arguments on the same settings
# folder prints the same lines, so it starts once and its output serves every check on it; a check
# that needs a run of its own sets fresh=1.
run() {
    key=$(printf '%s\n' "$XDG_CONFIG_HOME" "$@" | cksum | cut -d' ' -f1)
    if [ -z "${fresh:-}" ] && [ -f "$root/run.$key.out" ]; then
        out=$(cat "$root/run.$key.out")
        got=$(cat "$root/run.$key.code")
    else
        out=$("$zarn" "$@" 2>&1)
        got=$?
        printf '%s' "$out" >"$root/run.$key.out"
        echo "$got" >"$root/run.$key.code"
        case " $* " in
        *" $demo "* | *" $root/demo "*) check_clean "demo-runs-clean ($*)" "$out" quiet ;;
        esac
    fi
}

# expect <name> <exit code> <text the output must hold, or "" for any> <zarn arguments...>
expect() {
    name=$1 code=$2 text=$3
    shift 3
    run "$@"
    if [ "$got" -ne "$code" ]; then
        echo "FAIL $name: exit $got, expected $code"; echo "$out"; failed=1
    elif [ -n "$text" ] && ! printf '%s' "$out" | grep -qF "$text"; then
        echo "FAIL $name: no \"$text\" in the output"; echo "$out"; failed=1
    else
        echo "ok   $name"
    fi
}

# expect_in_order <name> <texts, one a line> <zarn arguments...>: the run ends with 0 and its
# output holds each text on a line of its own, in that order (other lines may come between).
expect_in_order() {
    name=$1 texts=$2
    shift 2
    run "$@"
    missing=$(printf '%s\n' "$out" | awk -v texts="$texts" '
        BEGIN { n = split(texts, want, "\n"); i = 1 }
        i <= n && index($0, want[i]) { i++ }
        END { if (i <= n) print want[i] }')
    if [ "$got" -ne 0 ]; then
        echo "FAIL $name: exit $got, expected 0"; echo "$out"; failed=1
    elif [ -n "$missing" ]; then
        echo "FAIL $name: no \"$missing\" in the output after the texts before it"; echo "$out"; failed=1
    else
        echo "ok   $name"
    fi
}

# expect_streams <name> <exit code> <text standard output must hold> <text standard error must
# hold> <zarn arguments...>: an empty text means that stream must be empty.
expect_streams() {
    name=$1 code=$2 want_out=$3 want_err=$4
    shift 4
    "$zarn" "$@" >"$root/stdout" 2>"$root/stderr"
    got=$?
    ok=true
    [ "$got" -eq "$code" ] || { echo "FAIL $name: exit $got, expected $code"; ok=false; }
    for stream in out err; do
        eval "want=\$want_$stream"
        if [ -z "$want" ]; then
            [ -s "$root/std$stream" ] && { echo "FAIL $name: std$stream is not empty"; ok=false; }
        elif ! grep -qF -- "$want" "$root/std$stream"; then
            echo "FAIL $name: no \"$want\" on std$stream"; ok=false
        fi
    done
    if $ok; then echo "ok   $name"; else cat "$root/stdout" "$root/stderr"; failed=1; fi
}

# signal_run <signal> <line to wait for> <zarn arguments...>: starts zarn, reads its output until
# the line comes (no sleeping), sends the signal and waits for the end. Sets run_code and run_out.
signal_run() {
    sig=$1 line=$2
    shift 2
    rm -f "$root/fifo"
    mkfifo "$root/fifo"
    "$zarn" "$@" >"$root/fifo" 2>&1 &
    pid=$!
    exec 3<"$root/fifo"
    run_out=""
    while IFS= read -r got <&3; do
        run_out="$run_out$got
"
        case $got in *"$line"*) break ;; esac
    done
    kill -"$sig" "$pid" 2>/dev/null
    run_out="$run_out$(cat <&3)"
    wait "$pid"
    run_code=$?
    exec 3<&-
}

# check_run <name> <exit code> <text the output must hold>. How long the run took is not checked:
# a shutdown that keeps moving ends by itself however slowly a loaded machine runs it, and one
# that is stuck is ended with the signal's exit code.
check_run() {
    if [ "$run_code" -ne "$2" ]; then
        echo "FAIL $1: exit $run_code, expected $2"; echo "$run_out"; failed=1
    elif ! printf '%s' "$run_out" | grep -qF "$3"; then
        echo "FAIL $1: no \"$3\" in the output"; echo "$run_out"; failed=1
    else
        echo "ok   $1"
    fi
}

if in_part steps; then
expect demo 0 "Demo: the boot script is running" --headless --frames 5 "$demo"
expect demo-reads-its-preference 0 'preference "Windowed" is false' --headless --frames 5 "$demo"
expect demo-reads-its-texture 0 'texture "demo_checker.d3dtx" is mip-mapped: true' --headless --frames 5 "$demo"
expect demo-watches-a-key 0 "Demo: the key callback saw the door open" --headless --frames 5 "$demo"
expect demo-opens-a-localization 0 'localization "uncut" enabled before: false, after: true; open: uncut' --headless --frames 5 "$demo"
expect demo-runs-a-script-from-its-zip 0 "Demo: a script from a zip file ran" --headless --frames 5 "$demo"
expect demo-answers-its-input-map 0 "Demo: the input map answered Mouse Left Button (Controller A) pressed" --headless --frames 5 "$demo"
expect demo-finds-a-dictionary-word 0 'Demo: the dictionary found CELLAR in "a lantern hangs by the cellar door"' --headless --frames 5 "$demo"
expect demo-names-its-dictionary-step 0 "Demo: the dictionary step runs from demo_dictionary.lua" --headless --frames 5 "$demo"
expect demo-loads-a-note 0 "Demo: the note loaded as demo_notes.note (created: true)" --headless --frames 5 "$demo"
expect demo-fills-a-list 0 "Demo: the bag holds 2 items: lamp, brass key" --headless --frames 5 "$demo"
expect demo-works-out-a-turn 0 "Demo: turning from forward to the right is 1.5708 radians" --headless --frames 5 "$demo"
expect demo-runs-a-script-thread 0 "Demo: a script thread ran for three frames" --headless --frames 10 "$demo"
# Two runs on a user-data folder of their own: the game's registry, which lies there, counts them.
documents=${XDG_DOCUMENTS_DIR-}
export XDG_CONFIG_HOME="$root/counted" XDG_DOCUMENTS_DIR="$root/counted-documents"
mkdir -p "$XDG_DOCUMENTS_DIR"
fresh=1
for run in 1 2; do
    expect demo-counts-run-$run 0 "Demo: Zarn Demo, run $run" --headless --frames 5 "$demo"
done
fresh=
export XDG_CONFIG_HOME="$root/config"
if [ -n "$documents" ]; then export XDG_DOCUMENTS_DIR="$documents"; else unset XDG_DOCUMENTS_DIR; fi
# A first start (its preferences made anew) shows what helps a player or author: no line about
# another platform's devices, the engine's searches and traces, or its own classes. --verbose
# adds the engine's detail lines, in the order they happen.
export XDG_DOCUMENTS_DIR="$root/first-start"; mkdir -p "$XDG_DOCUMENTS_DIR"
fresh=1
run --headless --frames 5 "$demo"
noise=$(printf '%s\n' "$out" | grep -E "$debugging_lines" | head -n 5)
if [ -n "$noise" ]; then
    echo "FAIL demo-first-start-shows-what-helps: detail lines without --verbose"; printf '%s\n' "$noise"; failed=1
else
    echo "ok   demo-first-start-shows-what-helps"
fi
export XDG_DOCUMENTS_DIR="$root/first-start-verbose"; mkdir -p "$XDG_DOCUMENTS_DIR"
expect_in_order demo-verbose-shows-the-detail 'Global archives: looking in
Creating preferences!
a line is said (time 1)' --verbose --headless --frames 5 "$demo"
# --verbose is the author's detail: folders as the shell finds them, and none of the cache's
# bookkeeping, the device's numbers or a voice file a line without one never had.
internal=$(printf '%s\n' "$out" | grep -E 'Flushing|HandleObjectInfo::|sBackbufferWidth|Failed to load: |^Loaded: |RemoveDirectoryA|directory is: \\' | head -n 5)
if [ -n "$internal" ]; then
    echo "FAIL demo-verbose-is-the-authors-detail: internal lines"; printf '%s\n' "$internal"; failed=1
elif ! printf '%s\n' "$out" | grep -qF "User directory is: $XDG_DOCUMENTS_DIR/Corvane Games/"; then
    echo "FAIL demo-verbose-is-the-authors-detail: no user directory as it is on disk"; failed=1
else
    echo "ok   demo-verbose-is-the-authors-detail"
fi
fresh=
export XDG_DOCUMENTS_DIR="$root/docs"
fi
# The save waits for the television's one-second movie; the restored run then ends the game.
in_part long && expect demo-restores-its-save 0 "Demo: restored from the save game at chapter 2" --headless --frames 3000 "$demo"
in_part long && expect demo-restores-its-agents 0 "Demo: the restored crate stands at 3, 0, 7" --headless --frames 3000 "$demo"
in_part long && check_clean demo-runs-clean "$out"

if in_part steps; then
expect demo-plays-its-sounds 0 "Demo: the chime plays: true; the line plays as a voice: true" --headless --frames 5 "$demo"
expect demo-plays-its-music 0 "Demo: the music plays: true" --headless --frames 5 "$demo"
# Started from inside its data, the game is found above it.
cd "$demo/Pack/default"
expect demo-starts-inside-its-data 0 "Demo: the music plays: true" --headless --frames 5
cd - >/dev/null
expect demo-counts-its-mesh-vertices 0 "Demo: the room mesh has 16 vertices and the box 24" --headless --frames 5 "$demo"
expect demo-pins-its-effect-quality 0 "Demo: the effect quality level is 6" --headless --frames 5 "$demo"
expect demo-measures-its-line 0 "Demo: demo_line is 1.50 seconds long" --headless --frames 5 "$demo"
expect demo-reads-an-english-line 0 'Demo: english line 1 says "Hello there."' --headless --frames 5 "$demo"
expect demo-switches-to-french 0 'Demo: french line 1 says "Bonjour."' --headless --frames 5 "$demo"
expect demo-installs-subtitle-callbacks 0 'Demo: subtitle callbacks installed; no line plays yet, so line 1 says "" and lasts 0 seconds' --headless --frames 5 "$demo"
expect demo-opens-its-scene 0 "Demo: scene demo.scene has agents Camera, Crate, Doorway, Lamp, Room, TV, Toon Box, demo.scene" --headless --frames 5 "$demo"
expect demo-scene-has-a-camera 0 "Demo: the scene has an active camera" --headless --frames 5 "$demo"
expect demo-moves-its-crate 0 "Demo: the camera is Camera; the crate stands at 0, 0, 5" --headless --frames 5 "$demo"
expect demo-draws-its-crate-mid-picture 0 "Demo: the crate is drawn at 0.50, 0.50" --headless --frames 5 "$demo"
expect demo-crate-follows-its-render-keys 0 "Demo: the crate blends: false before it is forced into the alpha pass, true after" --headless --frames 8 "$demo"
expect demo-marks-its-crate-for-dimming 0 "Demo: the crate is marked for the dimming; its Selectable key stays false" --headless --frames 5 "$demo"
expect demo-crate-enters-the-doorway 0 "Demo: the crate entered the doorway" --headless --frames 30 "$demo"
expect demo-crate-leaves-the-doorway 0 "Demo: the crate left the doorway" --headless --frames 30 "$demo"
fi
in_part long && expect demo-plays-its-movie 0 "Demo: the movie played to its end" --headless --frames 3000 "$demo"
if in_part steps; then
expect demo-finds-the-floor 0 "Demo: the floor under (1, 3, 1) is at 1.00 0.00 1.00" --headless --frames 5 "$demo"
expect demo-finds-a-gap-in-the-floor 0 "Demo: (5, 0, 1) is on the floor: false" --headless --frames 5 "$demo"
expect demo-stands-on-the-floor 0 "Demo: (7, 0, 1) is on the floor: true" --headless --frames 5 "$demo"
expect demo-reads-a-rollover-text 0 "Demo: rollover text is A wooden crate" --headless --frames 5 "$demo"
expect demo-shades-its-crate 0 "Demo: the crate's average alpha is 0.50" --headless --frames 5 "$demo"
expect demo-walker-idles 0 "Demo: the walker idles for 1 s" --headless --frames 5 "$demo"
expect demo-walker-has-a-shadow 0 "Demo: the walker's shadow exists: true" --headless --frames 5 "$demo"
fi
in_part walks && expect demo-island-walk-falls-short 0 "Demo: the island walk reaches its target: false" --headless --frames 300 "$demo"

if in_part walks; then
# The walker walks to (3, 1): the positions it prints come nearer to (3, 1) frame by frame, and it
# arrives within 0.01 of it.
run --headless --frames 300 "$demo"
steps=$(printf '%s\n' "$out" | sed -n 's/^Demo: walker at \([-0-9.]*\) \([-0-9.]*\)$/\1 \2/p')
arrived=$(printf '%s\n' "$out" | sed -n 's/^Demo: walker arrived at \([-0-9.]*\) \([-0-9.]*\)$/\1 \2/p')
if [ "$(printf '%s\n' "$steps" | grep -c .)" -lt 2 ]; then
    echo "FAIL demo-walker-walks: expected positions along the walk"; printf '%s\n' "$out" | grep walker; failed=1
elif ! printf '%s\n' "$steps" | awk '{ d = sqrt(($1 - 3) ^ 2 + ($2 - 1) ^ 2) } NR > 1 && d > last + 0.005 { bad = 1 } NR == 1 { first = d } { last = d } END { exit bad || !(last < first) }'; then
    echo "FAIL demo-walker-walks: the positions did not approach (3, 1)"; printf '%s\n' "$steps"; failed=1
elif ! printf '%s\n' "$arrived" | awk '{ d = sqrt(($1 - 3) ^ 2 + ($2 - 1) ^ 2) } d > 0.01 { bad = 1 } END { exit bad || NR != 1 }'; then
    echo "FAIL demo-walker-walks: the walker did not arrive at (3, 1)"; printf '%s\n' "$arrived"; failed=1
else
    echo "ok   demo-walker-walks"
fi
# A run that ends while the walker walks (two frames are too few to arrive): the thread waiting
# for the walk ends with the game, and nothing after its wait runs.
run --headless --frames 2 "$demo"
if ! printf '%s\n' "$out" | grep -q "^Demo: walker at "; then
    echo "FAIL demo-walk-ends-with-the-game: the walker never started"; printf '%s\n' "$out"; failed=1
elif printf '%s\n' "$out" | grep -qE "Script thread error|walker arrived"; then
    echo "FAIL demo-walk-ends-with-the-game: the waiting thread ran on"; printf '%s\n' "$out" | grep -E "error|walker"; failed=1
else
    echo "ok   demo-walk-ends-with-the-game"
fi
fi
# The crate, thrown to (2, 0, 2) by scripted movement, lands exactly there and the script is told.
in_part long && expect demo-throws-its-crate 0 "Demo: Crate stopped moving at 2.00 0.00 2.00" --headless --frames 3000 "$demo"
if in_part long; then
# The navigation camera follows the walker: it looks along at least two directions while the
# walker walks, and says whether it came to rest once the walker stands.
looks=$(printf '%s\n' "$out" | sed -n 's/^Demo: camera looks along \([-0-9.]*\) \([-0-9.]*\)$/\1 \2/p')
if [ "$(printf '%s\n' "$looks" | grep -c .)" -lt 2 ]; then
    echo "FAIL demo-camera-follows-the-walker: expected directions along the walk"; printf '%s\n' "$out" | grep camera; failed=1
elif [ "$(printf '%s\n' "$looks" | sort -u | grep -c .)" -lt 2 ]; then
    echo "FAIL demo-camera-follows-the-walker: the direction never changed"; printf '%s\n' "$looks"; failed=1
elif ! printf '%s\n' "$out" | grep -qx "Demo: camera settled \(true\|false\)"; then
    echo "FAIL demo-camera-follows-the-walker: no line about the camera settling"; failed=1
else
    echo "ok   demo-camera-follows-the-walker"
fi
fi
if in_part steps; then
expect demo-runs-its-door-rule 0 "Demo: the door was knocked on: true, open: false" --headless --frames 5 "$demo"
expect demo-prints-the-door-rule 0 'Executed Rule: "OpenDoor"' --headless --frames 5 "$demo"
expect demo-retires-the-door-rule 0 'Setting Rule to Inactive: "OpenDoor"' --headless --frames 5 "$demo"
expect demo-loads-its-dialog-resource 0 "Demo: dialog resource loaded: true" --headless --frames 5 "$demo"
expect demo-makes-keys-by-type-name 0 "Demo: keys made by type name: MovieCaptureInfo, DlgNodeSequence, DlgConditionTime, PhonemeTable" --headless --frames 5 "$demo"
fi
if in_part long; then
# The dialog graph the demo plays through: the question shows as a subtitle, the script reads the
# two paths on offer and takes the second, whose answer shows before the run ends; the first
# path's answer never shows.
expect_in_order demo-plays-its-dialog-graph 'shows "Which way, traveller?"
Demo: graph choice 1: The left path
Demo: graph choice 2: The right path
shows "The right path climbs to the tower."
Demo: graph ended' --headless --frames 3000 "$demo"
if printf '%s\n' "$out" | grep -qF 'shows "The left path winds down to the sea."'; then
    echo "FAIL demo-plays-only-the-picked-path: the path not taken was spoken"; failed=1
else
    echo "ok   demo-plays-only-the-picked-path"
fi
# A second language opened beside the first adds to it: the graph still asks in english, the first
# open language that has its lines; with english closed it asks in french, which the sign shows.
expect_in_order demo-shows-a-second-language 'Demo: open: english, french, uncut
shows "Which way, traveller?"
Demo: with french open beside english, graph choice 1: The left path
shows "Quel chemin, voyageur ?"
Demo: in french, graph choice 1: Le chemin de gauche' --headless --frames 3000 "$demo"
# Four runs of the graph's greetings: its looping sequence speaks the next line each time.
expect_in_order demo-greets-in-sequence 'shows "Hello."
shows "Hello again."
shows "You again?"
shows "Hello."' --headless --frames 3000 "$demo"
fi

if in_part walks; then
# The animation step prints the actor's "Demo Wave" for ten frames: every reading differs from the
# one before and stays within the animation's range.
run --headless --frames 40 "$demo"
waves=$(printf '%s\n' "$out" | sed -n 's/^Demo: "Demo Wave" is \([-0-9.]*\) at .*/\1/p')
if [ "$(printf '%s\n' "$waves" | grep -c .)" -ne 10 ]; then
    echo "FAIL demo-plays-its-animation: expected ten readings"; printf '%s\n' "$waves"; failed=1
elif ! printf '%s\n' "$waves" | awk 'NR > 1 && $1 == last { bad = 1 } $1 < 0 || $1 > 10 { bad = 1 } { last = $1 } END { exit bad }'; then
    echo "FAIL demo-plays-its-animation: the value stood still or left 0 to 10"; printf '%s\n' "$waves"; failed=1
else
    echo "ok   demo-plays-its-animation"
fi
fi

if in_part long; then
# The lip-sync step prints how strongly the actor's "MM" shows at forty readings a little game
# time apart: the key makes it rise above 0.5, and it falls back to 0 once the key has ended.
run --headless --frames 3000 "$demo"
mouth=$(printf '%s\n' "$out" | sed -n 's/^Demo: lip sync "MM" at \([-0-9.]*\)$/\1/p')
if [ "$(printf '%s\n' "$mouth" | grep -c .)" -ne 40 ]; then
    echo "FAIL demo-moves-its-mouth: expected forty readings"; printf '%s\n' "$mouth"; failed=1
elif ! printf '%s\n' "$mouth" | awk '$1 > 0.5 { rose = 1 } rose && $1 == 0 { fell = 1 } END { exit !(rose && fell) }'; then
    echo "FAIL demo-moves-its-mouth: \"MM\" did not rise above 0.5 and fall back to 0"; printf '%s\n' "$mouth"; failed=1
else
    echo "ok   demo-moves-its-mouth"
fi

# The style step prints how strongly the actor's style idle plays at forty readings a little game
# time apart: it fades in from below 1, never falls back, and ends fully in.
idles=$(printf '%s\n' "$out" | sed -n 's/^Demo: style idle at \([-0-9.]*\)$/\1/p')
if [ "$(printf '%s\n' "$idles" | grep -c .)" -ne 40 ]; then
    echo "FAIL demo-plays-its-style-idle: expected forty readings"; printf '%s\n' "$idles"; failed=1
elif ! printf '%s\n' "$idles" | awk '$1 < 1 { below = 1 } NR > 1 && $1 < last { bad = 1 } { last = $1 } END { exit !(below && !bad && last == 1) }'; then
    echo "FAIL demo-plays-its-style-idle: the idle did not rise to 1"; printf '%s\n' "$idles"; failed=1
else
    echo "ok   demo-plays-its-style-idle"
fi
fi

if in_part walks; then
# The chore step prints the actor's "Demo Wave" under "demo_wave.chore" for four frames: the value
# moves every frame, and the thread that waits for the chore's second play says that it ended.
run --headless --frames 200 "$demo"
chore_out=$out
chore_waves=$(printf '%s\n' "$chore_out" | sed -n 's/^Demo: chore "demo_wave.chore" at [0-9.]* s, "Demo Wave" is \([-0-9.]*\)$/\1/p')
if [ "$(printf '%s\n' "$chore_waves" | grep -c .)" -ne 4 ]; then
    echo "FAIL demo-plays-its-chore: expected four readings"; printf '%s\n' "$chore_out" | grep -i chore; failed=1
elif ! printf '%s\n' "$chore_waves" | awk 'NR > 1 && $1 == last { bad = 1 } { last = $1 } END { exit bad }'; then
    echo "FAIL demo-plays-its-chore: the value stood still"; printf '%s\n' "$chore_waves"; failed=1
elif ! printf '%s\n' "$chore_out" | grep -qxF "Demo: the chore ended"; then
    echo "FAIL demo-plays-its-chore: the waiting thread never resumed"; failed=1
else
    echo "ok   demo-plays-its-chore"
fi
fi

if in_part sound; then
# steps_in <capture>: the steps the mix made of its own, where a sound stopped or ended or a level
# changed at once: a change from one frame to the next above 1000 and more than three times the
# changes on each side of it (a sound's own slope is steady from one frame to the next). Prints
# the count and the first few.
steps_in() {
    tail -c +45 "$1" | od -An -v -td2 -w4 | awk '
    function abs(x) { return x < 0 ? -x : x }
    {
        for (c = 1; c <= 2; c++) {
            before[c] = at[c]; at[c] = after[c]; after[c] = $c - last[c]; last[c] = $c
            if (NR > 3 && abs(at[c]) > 1000 && abs(at[c]) > 3 * abs(before[c]) && abs(at[c]) > 3 * abs(after[c])) {
                if (++n <= 3) printf "%.4f s (%s): %d\n", (NR - 2) / 44100, c == 1 ? "left" : "right", at[c]
            }
        }
    }
    END { print n + 0 }'
}

# check_steps <name> <capture>
check_steps() {
    steps=$(steps_in "$2")
    if [ "$(printf '%s\n' "$steps" | tail -n 1)" -ne 0 ]; then
        echo "FAIL $1: the mix steps where no sound does"; printf '%s\n' "$steps"; failed=1
    else
        echo "ok   $1"
    fi
}

# Sound captured instead of played: a WAV file that is not silent, and an event log that has the
# chime start among the effects, the line among the voices, the music, and the television's sound.
# They all start within a few frames, and the mix keeps below full scale: no sample is clipped.
capture="$root/capture.wav"
ZARN_AUDIO_CAPTURE="$capture" "$zarn" --headless --frames 30 "$demo" >/dev/null 2>&1
if [ ! -f "$capture" ] || [ ! -f "$capture.log" ]; then
    echo "FAIL demo-captures-its-sound: no capture or log written"; failed=1
elif [ "$(head -c 4 "$capture")" != RIFF ] || [ "$(wc -c <"$capture")" -le 44 ]; then
    echo "FAIL demo-captures-its-sound: not a WAV file with frames"; failed=1
elif [ "$(tail -c +45 "$capture" | tr -d '\000' | wc -c)" -eq 0 ]; then
    echo "FAIL demo-captures-its-sound: the capture is silent"; failed=1
elif ! grep -q " start demo_chime.wav sfx$" "$capture.log" || ! grep -q " start demo_line.vox voice$" "$capture.log" ||
     ! grep -q " start demo_music.aud " "$capture.log" || ! grep -q " start movie demo_tv.nut " "$capture.log"; then
    echo "FAIL demo-captures-its-sound: the log lacks the chime in sfx, the line in voice, the music or the movie"; cat "$capture.log"; failed=1
elif clipped=$(tail -c +45 "$capture" | od -An -v -td2 -w2 | awk '$1 >= 32767 || $1 <= -32767 { n++ } END { print n + 0 }') &&
     [ "$clipped" -ne 0 ]; then
    echo "FAIL demo-captures-its-sound: $clipped samples of the mix are at full scale"; failed=1
else
    echo "ok   demo-captures-its-sound"
fi
check_steps demo-mixes-without-steps "$capture"

# A chore that holds a sound and a voiced line, played from a script with the sound captured: the
# bell starts among the effects, the line's voice among the voices, the line's subtitle shows, and
# the line's lip sync shows the actor's "AA" above 0.5 at its strongest.
speech_capture="$root/speech.wav"
speech_out=$(ZARN_AUDIO_CAPTURE="$speech_capture" "$zarn" --headless --frames 400 "$demo" 2>&1)
check_clean "demo-runs-clean (captured, 400 frames)" "$speech_out" quiet
if [ ! -f "$speech_capture.log" ]; then
    echo "FAIL demo-chore-speaks: no capture log written"; failed=1
elif ! grep -q " start demo_bell.wav sfx$" "$speech_capture.log" || ! grep -q " start demo_speech.vox voice$" "$speech_capture.log"; then
    echo "FAIL demo-chore-speaks: the log lacks the bell in sfx or the line in voice"; cat "$speech_capture.log"; failed=1
elif ! printf '%s\n' "$speech_out" | grep -Eq '^Demo: subtitle [0-9]+ shows "(The bell rings\.|La cloche sonne\.)"$'; then
    echo "FAIL demo-chore-speaks: the line's subtitle never showed"; printf '%s\n' "$speech_out" | grep -i "subtitle\|speaking"; failed=1
elif ! printf '%s\n' "$speech_out" | grep -qxF "Demo: the speaking chore ended"; then
    echo "FAIL demo-chore-speaks: the chore never ended"; failed=1
elif ! printf '%s\n' "$speech_out" |
       sed -n 's/^Demo: the speaking chore.s line shows "AA" at most at \([-0-9.]*\)$/\1/p' | awk '$1 > 0.5 { ok = 1 } END { exit !ok }'; then
    echo "FAIL demo-chore-speaks: the line's lip sync never moved the actor's mouth"; printf '%s\n' "$speech_out" | grep -i '"AA"'; failed=1
else
    echo "ok   demo-chore-speaks"
fi
check_steps "demo-mixes-without-steps (400 frames)" "$speech_capture"

# The scripted dialog, played with its sound captured: its lines (as the subtitle callback prints
# them) and choices in the order the player meets them, the welcome voiced in the voice group, and
# sound in the capture. Lines other steps show are left out of the comparison.
dialog_capture="$root/dialog.wav"
dialog_out=$(ZARN_AUDIO_CAPTURE="$dialog_capture" "$zarn" --headless --frames 3000 "$demo" 2>&1)
check_clean "demo-runs-clean (captured)" "$dialog_out" quiet
printf '%s\n' "Welcome to the tower." "choice 1: Tell me about the tower." "choice 2: Goodbye." \
    "It was built long ago." "From the top you can see the sea." "choice 1: Tell me about the tower." \
    "choice 2: Goodbye." "Safe travels." "dialog ended" "Essayez la tour." >"$root/dialog.expected"
printf '%s\n' "$dialog_out" | sed -n -e 's/^Demo: subtitle [0-9]* shows "\(.*\)"$/\1/p' \
    -e 's/^Demo: \(choice [0-9]*: .*\)$/\1/p' -e 's/^Demo: \(dialog ended\)$/\1/p' |
    grep -xF -f "$root/dialog.expected" >"$root/dialog.got"
if ! cmp -s "$root/dialog.expected" "$root/dialog.got"; then
    echo "FAIL demo-plays-its-dialog: the lines and choices differ"; diff "$root/dialog.expected" "$root/dialog.got"; failed=1
elif [ ! -f "$dialog_capture.log" ] || ! grep -q " start demo_welcome.vox voice$" "$dialog_capture.log"; then
    echo "FAIL demo-plays-its-dialog: the capture log lacks the welcome in voice"; cat "$dialog_capture.log"; failed=1
elif [ "$(tail -c +45 "$dialog_capture" | tr -d '\000' | wc -c)" -eq 0 ]; then
    echo "FAIL demo-plays-its-dialog: the capture is silent"; failed=1
else
    echo "ok   demo-plays-its-dialog"
fi
check_steps "demo-mixes-without-steps (3000 frames)" "$dialog_capture"
fi

if in_part pictures; then
# The pictures are drawn at the window size the settings hold once the demo has run before.
run --headless --frames 5 "$demo"
# The picture step's screenshot, kept in the user-data folder (the sources stay clean): the first
# test of a drawn picture (import, upload, the fixed pipeline and the PNG writer).
cp -R "$demo" "$root/demo"
expect demo-draws-a-picture 0 "Demo: the picture was drawn over the window; rendering: true" --headless --frames 5 "$root/demo"
# shot <file name>: where the run kept a screenshot (in the user-data folder below the documents)
shot() {
    find "$XDG_DOCUMENTS_DIR" -name "$1" | head -n 1
}
if [ -n "$(find "$root/demo" -name 'demo_*shot.png')" ]; then
    echo "FAIL demo-keeps-its-screenshots-out-of-the-game"; find "$root/demo" -name 'demo_*shot.png'; failed=1
elif [ -z "$(shot demo_shot.png)" ]; then
    echo "FAIL demo-keeps-its-screenshots-out-of-the-game: no demo_shot.png in the user-data folder"; failed=1
else
    echo "ok   demo-keeps-its-screenshots-out-of-the-game"
fi
if "$piccompare" "$(shot demo_shot.png)" "$here/demo_shot_expected.png" 8; then
    echo "ok   demo-screenshot-matches"
else
    echo "FAIL demo-screenshot-matches"; failed=1
fi
# The text step's sign, wrapped in the demo's font over the room, and its screenshot.
expect demo-counts-its-sign-lines 0 "Demo: the sign's text takes 2 lines" --headless --frames 20 "$root/demo"
if "$piccompare" "$(shot demo_text_shot.png)" "$here/demo_text_shot_expected.png" 8; then
    echo "ok   demo-text-screenshot-matches"
else
    echo "FAIL demo-text-screenshot-matches"; failed=1
fi
# The after effects' pictures of the same run, drawn at effect quality level 9: the glow around
# the crate, then the room dimmed around it.
expect demo-keeps-its-after-effect-pictures 0 "Demo: the glow and the dimming were kept at effect quality level 9" --headless --frames 20 "$root/demo"
# Then the camera's depth of field: the room's back in focus, the floor blurring towards the camera.
expect demo-keeps-its-focus-picture 0 "Demo: the camera's depth of field was kept in a picture, sharp from 8 to 20" --headless --frames 20 "$root/demo"
# Then objects of kinds the room had not shown: a skinned figure whose neck bows under an
# animation and whose head a look-at chore turns toward the camera, and a plaque with a normal map
# and an environment map.
expect demo-finds-the-plaques-maps 0 "Demo: the plaque's mesh has 24 vertices; its normal map loads: true, its environment map: true" --headless --frames 20 "$root/demo"
expect demo-keeps-its-objects-picture 0 "Demo: the skinned figure and the mapped plaque were kept in a picture" --headless --frames 20 "$root/demo"
turn=$(printf '%s\n' "$out" | sed -n "s/^Demo: the figure's head looked \([0-9]*\) degrees away from the camera, \([0-9]*\) once its look-at played$/\1 \2/p")
if printf '%s\n' "$turn" | awk 'NF == 2 && $1 >= 45 && $2 <= 10 { ok = 1 } END { exit !ok }'; then
    echo "ok   demo-figure-looks-at-the-camera"
else
    echo "FAIL demo-figure-looks-at-the-camera: the head did not turn from side-on to the camera"; printf '%s\n' "$out" | grep figure; failed=1
fi
for shot in glow dim focus objects; do
    if "$piccompare" "$(shot demo_${shot}_shot.png)" "$here/demo_${shot}_shot_expected.png" 8; then
        echo "ok   demo-$shot-screenshot-matches"
    else
        echo "FAIL demo-$shot-screenshot-matches"; failed=1
    fi
done
fi

if in_part process; then
mkdir -p "$root/empty"
expect no-game-data 1 "Could not load game data!" --headless --frames 5 "$root/empty"
# The folder it looked in follows on the next line.
if "$zarn" --headless --frames 5 "$root/empty" 2>&1 | grep -A1 -F "Could not load game data!" |
    grep -qxF "Looked for its \"Pack\" folder in $root/empty"; then
    echo "ok   no-game-data-names-the-folder"
else
    echo "FAIL no-game-data-names-the-folder"; failed=1
fi
# and then what a game folder holds, not advice about installing.
out=$("$zarn" --headless --frames 5 "$root/empty" 2>&1)
if printf '%s\n' "$out" | grep -qF 'A game folder holds a "Pack" folder' &&
    ! printf '%s\n' "$out" | grep -qF "installed to"; then
    echo "ok   no-game-data-says-what-a-game-folder-holds"
else
    echo "FAIL no-game-data-says-what-a-game-folder-holds"; failed=1
fi

mkdir -p "$root/broken/Pack/default"
printf 'print("before")\nlocal broken = nil\nbroken.field = 1\n' >"$root/broken/Pack/default/_boot.lua"
expect boot-script-raises 1 "attempt to index" --headless --frames 5 "$root/broken"
# The watchdog's error ends what any run-time error ends: a boot script, and the run with 1; a
# thread, with one line, while the game goes on.
mkdir -p "$root/stuck-boot/Pack" "$root/stuck-thread/Pack"
printf 'local n = 0\nwhile true do n = n + 1 end\n' >"$root/stuck-boot/Pack/_boot.lua"
expect watchdog-ends-the-boot-script 1 "_boot.lua:2: LUA infinite loop detected!" --headless --frames 5 "$root/stuck-boot"
printf '%s\n' 'ThreadStart(function() Yield() local n = 0 while true do n = n + 1 end end)' \
    'ThreadStart(function() for i = 1, 3 do Yield() end print("the game goes on") end)' \
    >"$root/stuck-thread/Pack/_boot.lua"
expect watchdog-ends-a-thread 0 "the game goes on" --headless --frames 10 "$root/stuck-thread"
if [ "$(printf '%s\n' "$out" | grep -c "Script thread error")" -ne 1 ] ||
    ! printf '%s\n' "$out" | grep -qxF "Script thread error: _boot.lua:1: LUA infinite loop detected!"; then
    echo "FAIL watchdog-ends-a-thread-with-one-line"; echo "$out"; failed=1
else
    echo "ok   watchdog-ends-a-thread-with-one-line"
fi

mkdir -p "$root/noboot/Pack"
expect boot-script-missing 1 "cannot read _boot.lua" --headless --frames 5 "$root/noboot"

mkdir -p "$root/idle/Pack"
printf -- '-- a game that keeps running\n' >"$root/idle/Pack/_boot.lua"
# A game that prints nothing runs without a line of the engine's own (but for a game controller
# the machine may have).
expect frames-end-the-run 0 "" --headless --frames 3 "$root/idle"
if [ -n "$(printf '%s\n' "$out" | grep -v "^Found a game controller")" ]; then
    echo "FAIL an-idle-game-runs-quietly: lines of the engine's own"; printf '%s\n' "$out"; failed=1
else
    echo "ok   an-idle-game-runs-quietly"
fi

expect bad-argument 2 "usage" --frames zero "$demo"

# The video libraries load with the first movie (demo-plays-its-movie shows that it plays), so the
# executable does not name them for the dynamic loader to bring in at every start.
if ! command -v readelf >/dev/null; then
    echo "ok   starts-without-video-libraries (skipped: no readelf)"
elif readelf -d "$zarn" | grep NEEDED | grep -q 'libav'; then
    echo "FAIL starts-without-video-libraries: zarn needs them at start"; readelf -d "$zarn" | grep NEEDED; failed=1
else
    echo "ok   starts-without-video-libraries"
fi
for help in --help -h; do
    expect_streams "help$help" 0 "usage: zarn [--headless] [--frames N] [--verbose] [game-folder]" "" "$help"
done
expect_streams help-names-the-default-folder 0 "without one, the" "" --help
expect_streams help-names-the-second-copy-code 0 "3 the game is already running in another copy of zarn" "" --help
expect_streams version 0 "zarn $(printf '%s' "$("$zarn" --version)" | cut -d' ' -f2)" "" --version
expect_streams unknown-option 2 "" 'zarn: unknown option "--bogus"' --bogus "$demo"
expect_streams unknown-option-shows-usage 2 "" "usage: zarn" --bogus
expect_streams second-folder 2 "" 'is a second one' "$demo" "$demo"

# Ending from outside: SIGTERM, SIGINT and SIGHUP go through the shutdown, which writes the preferences
# (the next run reads the count of shutdowns from them), and end with 0.
mkdir -p "$root/ending/Pack"
printf 'print("shutdowns so far: " .. tostring(GetPreferences()["Usage Shutdown Count"]))\n%s\n' \
    'ThreadStart(function() while true do Yield() end end)' >"$root/ending/Pack/_boot.lua"
signal_run TERM "shutdowns so far: nil" --headless "$root/ending"
check_run sigterm-ends-the-run 0 "shutting down"
signal_run INT "shutdowns so far: 1" --headless "$root/ending"
check_run sigint-ends-the-run-after-a-written-shutdown 0 "shutting down"
# A closed terminal (SIGHUP) ends it the same way.
signal_run HUP "shutdowns so far: 2" --headless "$root/ending"
check_run sighup-ends-the-run-after-a-written-shutdown 0 "shutting down"
expect preferences-hold-all-three-shutdowns 0 "shutdowns so far: 3" --headless --frames 3 "$root/ending"

# Ctrl-C while script threads run: the reason leads, and the threads end without a line each.
mkdir -p "$root/busy/Pack"
printf '%s\n' 'for i = 1, 8 do ThreadStart(function() while true do Yield() end end) end' \
    'ThreadStart(function() Yield() print("threads running") end)' >"$root/busy/Pack/_boot.lua"
signal_run INT "threads running" --headless "$root/busy"
check_run sigint-names-its-reason 0 "Interrupted (signal 2): shutting down"
if printf '%s' "$run_out" | grep -qF -e "Script thread error" -e "Cannot start a script thread"; then
    echo "FAIL sigint-ends-threads-quietly"; echo "$run_out"; failed=1
else
    echo "ok   sigint-ends-threads-quietly"
fi

# A boot script that never returns (the watchdog lets a loop that calls a function run) is
# interrupted by the signal, and the run still ends through the shutdown.
mkdir -p "$root/hung/Pack"
printf 'print("hung")\nlocal function f() end while true do f() end\n' >"$root/hung/Pack/_boot.lua"
signal_run TERM "hung" --headless "$root/hung"
check_run sigterm-ends-a-hung-script 0 "interrupted: the program is quitting"
# The same loop in a thread, in a key callback and in a finaliser that a collection runs.
loop='print("looping") local function f() end while true do f() end'
for shape in thread key-callback finaliser; do
    mkdir -p "$root/hung-$shape/Pack"
    case $shape in
    thread) printf '%s\n' "ThreadStart(function() Yield() $loop end)" ;;
    key-callback) printf '%s\n' "PropertyCreate(GetPreferences(), 'Held Key', 'int', 0)" \
        "PropertyAddKeyCallback(GetPreferences(), 'Held Key', function() $loop end)" \
        "PropertySet(GetPreferences(), 'Held Key', 1)" ;;
    finaliser) printf '%s\n' "do local p = newproxy(true) getmetatable(p).__gc = function() $loop end end" \
        'collectgarbage()' ;;
    esac >"$root/hung-$shape/Pack/_boot.lua"
    signal_run TERM "looping" --headless "$root/hung-$shape"
    check_run "sigterm-ends-a-hung-$shape" 0 "shutting down"
done

# A shutdown slower than a loaded machine's second or two that keeps moving is not cut short: the
# game's closing function works for two seconds of processor time. The run ends with 0, the
# preferences it saved hold the shutdown, and its sound capture's header counts the frames kept.
mkdir -p "$root/slow/Pack"
printf '%s\n' 'print("shutdowns so far: " .. tostring(GetPreferences()["Usage Shutdown Count"]))' \
    'local function f() end' \
    'function InputMapperDeactivateAll()' \
    '    local start = os.clock() while os.clock() - start < 2 do f() end print("closed after two seconds")' \
    'end' \
    'ThreadStart(function() for frame = 1, 3 do Yield() end print("running") while true do Yield() end end)' \
    >"$root/slow/Pack/_boot.lua"
export ZARN_AUDIO_CAPTURE="$root/slow.wav"
signal_run TERM "running" --headless "$root/slow"
unset ZARN_AUDIO_CAPTURE
check_run slow-shutdown-ends-by-itself 0 "closed after two seconds"
expect slow-shutdown-saves-the-preferences 0 "shutdowns so far: 1" --headless --frames 3 "$root/slow"
# le32 <file> <offset>: the little-endian 32-bit number there.
le32() {
    od -An -tu1 -j"$2" -N4 "$1" | awk '{ print $1 + 256 * ($2 + 256 * ($3 + 256 * $4)) }'
}
size=$(wc -c <"$root/slow.wav" 2>/dev/null || echo 0)
if [ "$size" -le 44 ] || [ "$(le32 "$root/slow.wav" 4)" -ne $((size - 8)) ] ||
   [ "$(le32 "$root/slow.wav" 40)" -ne $((size - 44)) ]; then
    echo "FAIL slow-shutdown-closes-the-capture: $size bytes, a header that does not count them"; failed=1
else
    echo "ok   slow-shutdown-closes-the-capture"
fi

# A quit while a camera-sized picture is converted beside the frame and looked up every frame: the
# lookup never converts it on the game thread, so the frames go on, the quit is taken at the next
# one, and the run ends through its shutdown, which stops and drops the conversion.
mkdir -p "$root/converting/Pack"
python3 - "$root/converting/Pack/photo.png" <<'PICTURE'
import struct, sys, zlib
width, height = 4000, 3000
row = b"\0" + bytes(range(256)) * (width * 3 // 256) + bytes(width * 3 % 256)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
              chunk(b"IDAT", zlib.compress(row * height, 1)) + chunk(b"IEND", b""))
PICTURE
printf '%s\n' "TextureConvert([[$root/converting/Pack/photo.png]])" \
    'ThreadStart(function() local n = 0 while true do TextureGetMipMapping("photo.d3dtx") n = n + 1' \
    '    if n == 3 then print("converting") end Yield() end end)' >"$root/converting/Pack/_boot.lua"
signal_run TERM "converting" --headless "$root/converting"
check_run sigterm-during-a-conversion-ends-through-the-shutdown 0 "not yet written were dropped (the game quit)"
# Whether the thread stops within the shutdown's quarter second is the machine's to say: on a busy
# one it is let go with its line. That a dropped conversion stops at its next row is held, without
# a clock, by TextureConvertQueueTest.ADroppedConversionStopsAndTheThreadGoesOn.

# A pipe shipped in the game's folder is refused at once, where opening it would wait for a writer
# that never comes.
mkdir -p "$root/pipe/Pack"
mkfifo "$root/pipe/Pack/fifo.txt"
printf '%s\n' 'print("opened:", io.open("fifo.txt"))' 'EngineQuit()' >"$root/pipe/Pack/_boot.lua"
expect a-pipe-in-the-game-is-not-opened 0 'io.open: "fifo.txt" is not a regular file' --headless "$root/pipe"

# A finaliser that never returns cannot hold the quit: the closing scripts get their time, then
# the run ends as asked.
mkdir -p "$root/finaliser/Pack"
printf '%s\n' 'local function f() end' \
    'forever = newproxy(true) getmetatable(forever).__gc = function() while true do f() end end' \
    'ThreadStart(function() Yield() EngineQuit() end)' >"$root/finaliser/Pack/_boot.lua"
expect engine-quit-ends-past-a-finaliser 0 "finalisers ran past" --headless "$root/finaliser"

# Without a display and without --headless the run says so; with no runtime folder in the
# environment, the display libraries get the engine's own instead of complaining.
out=$(env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR XDG_STATE_HOME="$root/state" \
    "$zarn" --frames 3 "$root/idle" 2>&1)
got=$?
if [ "$got" -ne 0 ]; then
    echo "FAIL no-display: exit $got"; echo "$out"; failed=1
elif ! printf '%s' "$out" | grep -qxF "No display found: running without a window; use --headless to say so."; then
    echo "FAIL no-display: no line about the display"; echo "$out"; failed=1
elif printf '%s' "$out" | grep -qF "XDG_RUNTIME_DIR"; then
    echo "FAIL no-display: the runtime folder was missed"; echo "$out"; failed=1
elif ! ls "$root/state/zarn/runtime/" | grep -qx 'zarn-[0-9a-f]*\.lock'; then
    echo "FAIL no-display: the lock is not in the private runtime folder"; failed=1
else
    echo "ok   no-display"
fi

# A display without OpenGL ends the run with the driver's reason and a failure code, and the
# exit that follows releases nothing twice (under the sanitizers, any such fault fails here).
video=${SDL_VIDEODRIVER:-}
export SDL_VIDEODRIVER=dummy
expect no-opengl-ends-cleanly 1 "Could not initialize OpenGL 3.3." --frames 2 "$root/idle"
# (a sanitizer's report ends with the same code)
case $out in *Sanitizer*) echo "FAIL no-opengl-ends-cleanly: a sanitizer report"; echo "$out"; failed=1 ;; esac
if [ -n "$video" ]; then export SDL_VIDEODRIVER="$video"; else unset SDL_VIDEODRIVER; fi

# A second copy of the same executable ends at once, with a code that says it did not run, while
# the first runs on. It runs until it is told to end, however slowly the others start.
"$zarn" --verbose --headless "$root/idle" >"$root/first.log" 2>&1 &
first=$!
# The second starts once the first holds the lock (a slow build may take seconds to get there).
tries=0
while ! grep -qF "Global archives: looking in" "$root/first.log" && [ "$tries" -lt 300 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
expect second-copy 3 "another copy" --headless --frames 1 "$root/idle"
# Another game runs beside it; the same game started from inside its Pack folder is the same game.
mkdir -p "$root/other/Pack"
cp "$root/idle/Pack/_boot.lua" "$root/other/Pack/"
expect other-game-beside-it 0 "" --headless --frames 1 "$root/other"
expect same-game-from-inside-its-data 3 "another copy" --headless --frames 1 "$root/idle/Pack"
# A copy of the game in another folder of the same name keeps its player's files in the same
# user-data folder: it ends as a second copy does, and leaves the first one's files as they are.
mkdir -p "$root/elsewhere"
cp -R "$root/idle" "$root/elsewhere/"
kept=$(cd "$XDG_DOCUMENTS_DIR/Corvane Games/idle" && ls -l --time-style=full-iso . && cat ./* | cksum)
expect same-user-data-folder 3 "keeps its player's files in \"$XDG_DOCUMENTS_DIR/Corvane Games/idle\"" \
    --headless --frames 1 "$root/elsewhere/idle"
if [ "$(cd "$XDG_DOCUMENTS_DIR/Corvane Games/idle" && ls -l --time-style=full-iso . && cat ./* | cksum)" = "$kept" ]; then
    echo "ok   same-user-data-folder-left-alone"
else
    echo "FAIL same-user-data-folder-left-alone: the second copy changed the first one's files"; failed=1
fi
# A copy started from another session of the same player (a runtime folder of its own) meets the
# first one's lock all the same: the lock lies in the user-data folder it guards.
mkdir -p "$root/other-runtime"
chmod 700 "$root/other-runtime"
runtime=${XDG_RUNTIME_DIR-}
export XDG_RUNTIME_DIR="$root/other-runtime"
expect other-runtime-folder 3 "keeps its player's files in \"$XDG_DOCUMENTS_DIR/Corvane Games/idle\"" \
    --headless --frames 1 "$root/elsewhere/idle"
if [ -n "$runtime" ]; then export XDG_RUNTIME_DIR="$runtime"; else unset XDG_RUNTIME_DIR; fi
kill -TERM $first 2>/dev/null || true
wait $first || { echo "FAIL second-copy: the first copy failed"; failed=1; }
fi
exit $failed
