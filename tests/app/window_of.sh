# Sourced by the tests that run zarn on an X server. window_of <pid>: prints the id of the process's
# visible window once it is up (30 s at most); fails when none comes.
window_of() {
    for i in $(seq 1 150); do
        found=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1)
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.2
    done
    return 1
}
