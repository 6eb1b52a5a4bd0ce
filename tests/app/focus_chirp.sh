# Sourced (after window_of.sh and user_folders.sh) by the tests that play a chirp rising from $from
# Hz by $rise Hz a second for $seconds s through SDL's disk driver while zarn's window loses the
# focus to another program's window.

# other_window: the window that takes the focus, clear of zarn's, as $thief (its program $other);
# ends the test when it never comes up.
other_window() {
    python3 "$here/other_window.py" 1100 620 160 160 >"$root/other" &
    other=$!
    for i in $(seq 1 50); do
        thief=$(xdotool search --onlyvisible --name "^other window$" 2>/dev/null | head -n 1)
        [ -n "$thief" ] && break
        sleep 0.2
    done
    [ -n "$thief" ] || { echo "FAIL the other window never came up"; exit 1; }
}

# finish <run> <last line> <what ended>: waits for the game $pid to quit once what it plays has
# ended, ends the test unless it quits cleanly having printed the last line, and sets $heard to
# what heard_chirp.py says of $root/<run>.raw.
finish() {
    for i in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "FAIL $1: the game still runs a minute after $3's end"; cat "$root/out"; exit 1
    fi
    wait "$pid"
    code=$?
    pid=
    if ! exited_cleanly "$code" || ! grep -qF "$2" "$root/out"; then
        echo "FAIL $1: exit $code"; cat "$root/out"; exit 1
    fi
    heard=$(python3 "$here/heard_chirp.py" "$root/$1.raw" $from $rise)
    echo "note $1: $heard"
}

# field <line> <name>: the value of one name=value pair.
field() { printf '%s\n' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

# check <run> <what heard_chirp.py said of it> <what is heard> <its whole span> <losses...>
check() {
    run=$1 said=$2 what=$3 whole=$4
    shift 4
    lost=$(field "$said" lost)
    # Each loss of half a second or more is heard as a pause (a shorter one may end before the
    # window had it); a run without losses has none.
    pauses=$(field "$said" pauses)
    long=$(echo "$@" | tr ' ' '\n' | awk '$1 >= 0.5 { n++ } END { print n + 0 }')
    [ "$pauses" -ge "$long" ] && [ "$pauses" -le $# ] || fail "$run: $pauses pauses heard for $# losses, $long of them long"
    [ "$(field "$said" back)" -eq 0 ] || fail "$run: what is heard went back ($(field "$said" jumps))"
    awk -v l="$lost" 'BEGIN { exit !(l < 0.1 && l > -0.1) }' ||
        fail "$run: $lost s of $what never heard ($(field "$said" jumps))"
    awk -v f="$(field "$said" first)" -v z="$(field "$said" last)" -v s=$seconds 'BEGIN { exit !(f < 0.1 && z > s - 0.1) }' ||
        fail "$run: heard from $(field "$said" first) s to $(field "$said" last) s, not from $whole"
}
