#!/bin/bash
# Puts a do-nothing stand-in in place of the wiring's fill of each joint in turn, as a careless edit
# would, and checks that the test named above that fill in engine/services/EngineWiring.cpp fails.
# (A fill dropped outright is caught by the start-up check, which JointTest covers.) Run by hand,
# never by ctest or CI: each joint rebuilds the wiring and relinks one test program.
#
#   tests/joints/stand_in_each_joint.sh [--record] [Table.Member...]
#
# It copies the checkout to a scratch folder and builds it there, laid out as a checkout is so that
# the compiler cache serves it. Each joint's row says how its test ended: only "fails by an
# assertion" counts as caught; a crash, a hang, a pass or another exit is a miss. The whole record
# (tests/joints/JointStandInRun.txt: these rows, the recorded rows of the joints not run now, and
# the header counted from them) goes to stdout and, with --record, into that file; each row carries
# the first lines of the failure the test printed and the commit the run built (with "+changes"
# when the checkout held uncommitted changes), so that a row shows the run it came from; the exit status
# is 0 when every joint run now was caught. Environment: SCRATCH (default build/joint-scratch),
# JOBS (build jobs, default 3), LIMIT (seconds one run may take, default 600), IN_PLACE=1 (use the
# checkout's own build/release instead of a copy, editing its wiring for the run and putting it
# back after: quicker for a few joints when that build is up to date).
set -eu

here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=${SCRATCH:-$here/build/joint-scratch}
jobs=${JOBS:-3}
limit=${LIMIT:-600}
record=
if [ "${1:-}" = "--record" ]; then
    record=1
    shift
fi
selected=("$@")
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2

mkdir -p "$scratch"
if [ "${IN_PLACE:-}" = 1 ]; then
    src=$here
else
src=$scratch/src
mkdir -p "$scratch/src"
# A second run rebuilds only what changed: the checkout goes to a staging folder, and only the files
# whose content differs from the copy's replace them, taking the time of this run (the edit's own
# time may be older than what the copy last built from the file's earlier text). Files gone from
# the checkout go from the copy.
stage="$scratch/stage"
rm -rf "$stage"
mkdir -p "$stage"
tar -C "$here" --exclude=./build --exclude=./.git -cf - . | tar -C "$stage" -xf -
(cd "$stage" && find . -type f) | while IFS= read -r file; do
    if ! cmp -s "$stage/$file" "$scratch/src/$file"; then
        mkdir -p "$(dirname "$scratch/src/$file")"
        rm -f "$scratch/src/$file"
        cp "$stage/$file" "$scratch/src/$file"
    fi
done
(cd "$scratch/src" && find . -path ./build -prune -o -type f -print) | while IFS= read -r file; do
    [ -e "$stage/$file" ] || rm -f "$scratch/src/$file"
done
rm -rf "$stage"
fi
build="$src/build/release"
(cd "$src" && cmake --preset release >/dev/null)
cmake --build "$build" -- -j"$jobs" >"$scratch/build.log" || { tail -n 30 "$scratch/build.log"; exit 1; }

wiring="$src/engine/services/EngineWiring.cpp"
cp "$wiring" "$scratch/EngineWiring.orig"
trap 'cp "$scratch/EngineWiring.orig" "$wiring"' EXIT

# "Table Member Test" for every fill of a joint table, the test taken from the comment above it.
table= test=
while IFS= read -r line; do
    if [[ "$line" =~ ^\ *([A-Za-z0-9_]+)::sJoints\ = ]]; then
        table=${BASH_REMATCH[1]} test=
    elif [[ "$line" =~ ^\ *//\ (([a-z]+:)?[A-Za-z0-9_/]+\.[A-Za-z0-9_/.]+)\ *$ ]] ||
        [[ "$line" =~ ^\ *//\ ([a-z][a-z0-9_]*)(\ \(.*\))?\ *$ ]]; then
        # "Suite.Test" (a gtest, found by its name), "program:Suite.Test", or a ctest's name.
        [ -z "$test" ] && test=${BASH_REMATCH[1]}
    elif [ -n "$table" ] && [[ "$line" =~ ^\ *\.([A-Za-z0-9_]+)\ *= ]]; then
        echo "$table ${BASH_REMATCH[1]} ${test:--}"
        test=
    elif [[ "$line" =~ ^\ *\}\; ]]; then
        table=
    fi
done <"$scratch/EngineWiring.orig" >"$scratch/joints.txt"

wanted() {
    [ "${#selected[@]}" -eq 0 ] && return 0
    for w in "${selected[@]}"; do [ "$w" = "$1" ] && return 0; done
    return 1
}

# The test program that defines the gtest $1 (Suite.Test, perhaps with a parameter prefix or suffix).
program_of() {
    local suite=${1%%.*} name=${1#*.}
    suite=${suite##*/}
    name=${name%%/*}
    local file
    file=$(grep -rlE "\(\s*$suite\s*,\s*$name\s*\)" "$src/tests" --include=*.cpp | head -n 1 || true)
    [ -n "$file" ] || return 1
    local dir=${file#"$src/tests/"}
    echo "test_${dir%%/*}"
}

# How the test ended on the stand-in. Only a failed assertion counts as caught: a crash, a hang or
# another exit shows that something broke, not that the test saw the joint's work go missing.
verdict() {
    local rc=$1 log=$2
    if [ "$rc" -eq 0 ]; then
        if grep -q "Running 0 tests" "$log"; then echo "NAMED TEST DID NOT RUN"; else echo "PASSES ON THE STAND-IN"; fi
    elif [ "$rc" -eq 124 ] || grep -q '\*\*\*Timeout' "$log"; then
        echo "HANGS (stopped after ${limit}s)"
    elif [ "$rc" -gt 128 ]; then
        echo "CRASHES (signal $((rc - 128)))"
    elif grep -qE 'Subprocess aborted|SEGFAULT|\*\*\*Exception|Child aborted' "$log"; then
        echo "CRASHES ($(grep -oE 'Subprocess aborted|SEGFAULT|\*\*\*Exception[^ ]*|Child aborted' "$log" | head -n 1))"
    elif grep -qE '^\[  FAILED  \]|\*\*\*Failed' "$log"; then
        echo "fails by an assertion"
    else
        echo "ENDS OTHERWISE (exit $rc)"
    fi
}

today=$(date -u +%F)
commit=$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)
if ! git -C "$here" diff --quiet HEAD 2>/dev/null; then
    commit="$commit+changes"
fi

# The first lines that say how the test failed: gtest's "file:line: Failure" with the lines of the
# message after it, or ctest's first FAIL line, as one line; the folders before tests/ are left out.
failure_line() {
    local log=$1
    local line
    line=$(grep -m 1 -A 3 -E ': Failure$|^FAIL ' "$log" | tr '\n\t' '  ' | sed -E 's#[^ ]*/tests/#tests/#; s/ +/ /g; s/ $//')
    [ -n "$line" ] || line=$(grep -m 1 -E '^\[  FAILED  \]|\*\*\*Failed' "$log" | tr '\t' ' ')
    echo "${line:--}"
}
: >"$scratch/rows.txt"
while read -r table member test; do
    wanted "$table.$member" || continue
    if [ "$test" = "-" ]; then
        result="NO TEST NAMED"
    else
        cp "$scratch/EngineWiring.orig" "$wiring"
        # The stand-in goes in after every fill, as the last statement of the wiring.
        awk -v line="    $table::sJoints.$member = JointStandIn($table::sJoints.$member);" '
            { lines[NR] = $0 }
            /^void JointWiring::Fill\(\)/ { infill = 1 }
            infill && /^}/ { last = NR; infill = 0 }
            END { for (i = 1; i <= NR; i++) { if (i == last) print line; print lines[i] } }
        ' "$scratch/EngineWiring.orig" >"$wiring"
        sed -i '0,/^#include/s//#include "..\/..\/tests\/joints\/JointStandIn.h"\n#include/' "$wiring"
        result=
        : >"$scratch/run.log"
        if [[ "$test" != *.* ]]; then
            target=all
        elif [[ "$test" == *:* ]]; then
            target=test_${test%%:*}
        else
            target=$(program_of "$test") || result="TEST NOT FOUND"
        fi
        if [ -z "$result" ] && ! cmake --build "$build" --target "$target" -- -j"$jobs" >"$scratch/joint.log" 2>&1; then
            result="STAND-IN DOES NOT BUILD"
        fi
        if [ -z "$result" ]; then
            rc=0
            if [[ "$test" != *.* ]]; then
                ctest --test-dir "$build" -R "^$test\$" --timeout "$limit" --output-on-failure >"$scratch/run.log" 2>&1 ||
                    rc=$?
            else
                filter="*${test#*:}*"
                filter="*${filter#*/}"
                timeout "$limit" "$build/tests/${target#test_}/$target" --gtest_filter="$filter" >"$scratch/run.log" 2>&1 ||
                    rc=$?
            fi
            result=$(verdict "$rc" "$scratch/run.log")
        fi
    fi
    failure=-
    [ "$result" = "fails by an assertion" ] && failure=$(failure_line "$scratch/run.log" | cut -c1-300)
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$table.$member" "$test" "$result" "$failure" "$commit" "$today" |
        tee -a "$scratch/rows.txt" >&2
done <"$scratch/joints.txt"
cp "$scratch/EngineWiring.orig" "$wiring"

# The whole record: this run's rows, the earlier rows of joints still in the wiring that it did not
# run, and a line for each joint of the wiring no run has reached; the header is counted from them.
previous="$here/tests/joints/JointStandInRun.txt"
[ -e "$previous" ] || previous=/dev/null
python3 - "$scratch/joints.txt" "$scratch/rows.txt" "$previous" >"$scratch/record.txt" <<'PY'
import sys
joints_path, rows_path, previous_path = sys.argv[1:4]
order = [" ".join(line.split()[:2]) for line in open(joints_path) if line.strip()]
order = [j.replace(" ", ".") for j in order]
tests = {line.split()[0] + "." + line.split()[1]: line.split()[2] for line in open(joints_path) if line.strip()}
rows = {}
for line in open(previous_path):
    fields = line.rstrip("\n").split("\t")
    if line.startswith("#") or len(fields) < 3 or fields[0] not in tests:
        continue
    if len(fields) == 3:
        # Rows of runs before the script told the endings apart: any exit but 0 was taken as caught.
        fields = [fields[0], fields[1], "exit not 0, how not recorded", "2026-12-16 or earlier"]
    if len(fields) == 4:
        # Rows of runs before the script kept the failure line and the commit.
        fields = fields[:3] + ["not recorded", "not recorded", fields[3]]
    rows[fields[0]] = fields
for line in open(rows_path):
    fields = line.rstrip("\n").split("\t")
    rows[fields[0]] = fields
for joint in order:
    if joint not in rows or rows[joint][1] != tests[joint]:
        if joint not in rows:
            rows[joint] = [joint, tests[joint], "NOT RUN", "-", "-", "-"]
        else:
            rows[joint] = [joint, tests[joint], "NOT RUN SINCE ITS TEST CHANGED", "-", "-", "-"]
counts = {}
for joint in order:
    counts[rows[joint][2]] = counts.get(rows[joint][2], 0) + 1
caught = counts.get("fails by an assertion", 0)
print("# Each joint's fill replaced by a do-nothing stand-in (tests/joints/stand_in_each_joint.sh, which")
print("# writes this whole file). Columns: joint; the test named above its fill; how that test ended on")
print("# the stand-in; the first lines of its failure; the commit the run built; the day of the run.")
print("# Only a failed assertion counts as caught.")
print("# %d joints in the wiring: %d caught; %s." % (len(order), caught, "; ".join(
    "%d %s" % (n, what) for what, n in sorted(counts.items()) if what != "fails by an assertion") or "no other"))
for joint in order:
    print("\t".join(rows[joint]))
PY
cat "$scratch/record.txt"
[ -n "$record" ] && cp "$scratch/record.txt" "$here/tests/joints/JointStandInRun.txt"
# Fails unless every joint this run reached was caught.
! cut -f3 "$scratch/rows.txt" | grep -vqx "fails by an assertion"
