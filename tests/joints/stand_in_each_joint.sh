#!/bin/bash
# Puts a do-nothing stand-in in place of the wiring's fill of each joint in turn, as a careless edit
# would, and checks that the test named above that fill in engine/services/EngineWiring.cpp fails.
# (A fill dropped outright is caught by the start-up check, which JointTest covers.) Run by hand,
# never by ctest or CI: each joint rebuilds the wiring and relinks one test program.
#
#   tests/joints/stand_in_each_joint.sh [--record] [Table.Member...]
#
# It copies the checkout to a scratch folder and builds it there, laid out as a checkout is so that
# the compiler cache serves it. Its table goes to stdout and, with --record, to
# tests/joints/JointStandInRun.txt. Environment: SCRATCH (default build/joint-scratch), JOBS (build
# jobs, default 3), LIMIT (seconds one run may take, default 600).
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
build="$scratch/src/build/release"
(cd "$scratch/src" && cmake --preset release >/dev/null)
cmake --build "$build" -- -j"$jobs" >"$scratch/build.log" || { tail -n 30 "$scratch/build.log"; exit 1; }

wiring="$scratch/src/engine/services/EngineWiring.cpp"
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
    file=$(grep -rlE "\(\s*$suite\s*,\s*$name\s*\)" "$scratch/src/tests" --include=*.cpp | head -n 1 || true)
    [ -n "$file" ] || return 1
    local dir=${file#"$scratch/src/tests/"}
    echo "test_${dir%%/*}"
}

rows=()
missed=0
while read -r table member test; do
    wanted "$table.$member" || continue
    if [ "$test" = "-" ]; then
        rows+=("$table.$member	-	NO TEST NAMED")
        missed=$((missed + 1))
        continue
    fi
    cp "$scratch/EngineWiring.orig" "$wiring"
    # The stand-in goes in after every fill, as the last statement of the wiring.
    awk -v line="    $table::sJoints.$member = JointStandIn<decltype($table::$member)>();" '
        { lines[NR] = $0 }
        /^void JointWiring::Fill\(\)/ { infill = 1 }
        infill && /^}/ { last = NR; infill = 0 }
        END { for (i = 1; i <= NR; i++) { if (i == last) print line; print lines[i] } }
    ' "$scratch/EngineWiring.orig" >"$wiring"
    sed -i '0,/^#include/s//#include "..\/..\/tests\/joints\/JointStandIn.h"\n#include/' "$wiring"
    if [[ "$test" != *.* ]]; then
        target=all
    elif [[ "$test" == *:* ]]; then
        target=test_${test%%:*}
    else
        target=$(program_of "$test") || { rows+=("$table.$member	$test	TEST NOT FOUND"); missed=$((missed + 1)); continue; }
    fi
    if ! cmake --build "$build" --target "$target" -- -j"$jobs" >"$scratch/joint.log" 2>&1; then
        rows+=("$table.$member	$test	STAND-IN DOES NOT BUILD")
        missed=$((missed + 1))
        continue
    fi
    if [[ "$test" != *.* ]]; then
        run() { ctest --test-dir "$build" -R "^$test\$" --timeout "$limit" >"$scratch/run.log" 2>&1; }
    else
        filter="*${test#*:}*"
        filter="*${filter#*/}"
        run() { timeout "$limit" "$build/tests/${target#test_}/$target" --gtest_filter="$filter" >"$scratch/run.log" 2>&1; }
    fi
    if run; then
        rows+=("$table.$member	$test	PASSES ON THE STAND-IN")
        missed=$((missed + 1))
    else
        rows+=("$table.$member	$test	fails")
    fi
    echo "${rows[-1]}" >&2
done <"$scratch/joints.txt"

table=$(
    echo "# Each joint's fill replaced by a do-nothing stand-in (tests/joints/stand_in_each_joint.sh)."
    echo "# Columns: joint; the test named above its fill; what that test did on the stand-in."
    echo "# Run $(date +%F): ${#rows[@]} joints, $missed not caught."
    printf '%s\n' "${rows[@]}"
)
echo "$table"
[ -n "$record" ] && echo "$table" >"$here/tests/joints/JointStandInRun.txt"
[ "$missed" -eq 0 ]
