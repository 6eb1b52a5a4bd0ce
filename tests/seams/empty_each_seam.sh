#!/bin/sh
# Drops the engine's filling statement of each seam of the seam catalog in turn, as a careless edit
# would, and records which tests fail without it. Run by hand, never by ctest or CI (a whole run
# takes hours): it copies the checkout to a scratch folder and builds it there with
# ZARN_SEAM_EMPTYING, whose seam catalog refuses every fill of the seam named by ZARN_EMPTY_SEAM
# that comes from engine code (a test's own doubles still go in), so the seam keeps the empty
# default the dropped statement leaves.
#
#   tests/seams/empty_each_seam.sh [--record] [seam name...]
#
# First every test program runs once as it is (the baseline), each writing down the seams the
# engine's wiring fills in it (ZARN_SEAM_SURVEY); then, for each seam, every program that reached
# it runs again with the seam's fills dropped, and so does the run of the executable the catalog
# names, if it names one. A test of another program than test_app is written "<program>:<test>";
# a test that ends its run (a crash, or the time limit) is listed as "crashed:<test>".
#
# Its table goes to stdout and, with --record, to engine/foundation/SeamCatalogRun.txt (seams
# named on the command line replace their rows in the recorded table and keep the others).
#
# Environment: SCRATCH (default /tmp/zarn-seam-scratch), JOBS (build jobs and test runs side by
# side, default 3, never more), LIMIT (seconds a run may take, default 600).
set -eu

here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=${SCRATCH:-/tmp/zarn-seam-scratch}
jobs=${JOBS:-3}
[ "$jobs" -gt 3 ] && jobs=3
record=
if [ "${1:-}" = "--record" ]; then
    record=1
    shift
fi

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2

rm -rf "$scratch/src" "$scratch/runs" "$scratch/survey"
mkdir -p "$scratch/src" "$scratch/runs" "$scratch/survey"
# Modification times are kept, so that a second run rebuilds only what changed.
tar -C "$here" --exclude=./build --exclude=./.git -cf - . | tar -C "$scratch/src" -xf -
cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARN_SEAM_EMPTYING=ON \
    -DZARN_BENCH=OFF >/dev/null
cmake --build "$scratch/build" -- -j"$jobs" -l 10 >"$scratch/build.log" || { tail -n 30 "$scratch/build.log"; exit 1; }
programs=$(find "$scratch/build/tests" -maxdepth 2 -type f -name 'test_*' -perm -u+x | sort)
app="$scratch/build/tests/app/test_app"

# The tests of one program with the seam named by $1 emptied (none for ""): one a line, failed or
# "crashed:<test>", prefixed "<program>:" but for test_app. test_app runs in $jobs shards.
run_program() {
    seam=$1 program=$2
    name=$(basename "$program")
    prefix="${name#test_}:"
    [ "$name" = test_app ] && prefix=
    out="$scratch/runs/$(printf '%s' "$seam" | tr -c 'A-Za-z0-9_.' '_').$name"
    shards=1
    [ "$name" = test_app ] && shards=$jobs
    i=0
    while [ "$i" -lt "$shards" ]; do
        survey=
        [ -z "$seam" ] && survey="$scratch/survey/$name"
        # A seam whose absence hangs a test ends the shard at the time limit.
        ZARN_EMPTY_SEAM="$seam" ZARN_SEAM_SURVEY="$survey" GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
            timeout -k 10 "${LIMIT:-600}" "$program" >"$out.$i" 2>&1 &
        i=$((i + 1))
    done
    wait || true
    i=0
    while [ "$i" -lt "$shards" ]; do
        # A parameterised test's line goes on with ", where GetParam() = ...".
        sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_/.]*\)\(, where .*\| (.*)\)\{0,1\}$/\1/p' "$out.$i" | grep -v ' ' |
            sed "s/^/$prefix/"
        if ! grep -q '^\[==========\] .* ran\.' "$out.$i"; then
            last=$(sed -n 's/^\[ RUN      \] //p' "$out.$i" | tail -n 1)
            echo "crashed:$prefix$last"
        fi
        i=$((i + 1))
    done | sort -u
}

# The baseline: every program as it is, side by side; each writes down the seams it reaches.
for program in $programs; do
    [ "$program" = "$app" ] && continue
    run_program "" "$program" >"$scratch/baseline.$(basename "$program")" &
    while [ "$(jobs -p | wc -l)" -ge "$jobs" ]; do sleep 1; done
done
wait
run_program "" "$app" >"$scratch/baseline.test_app"
cat "$scratch"/baseline.* | sort -u >"$scratch/baseline"
for program in $programs; do
    sort -u -o "$scratch/survey/$(basename "$program")" "$scratch/survey/$(basename "$program")" 2>/dev/null || true
done

"$app" --gtest_also_run_disabled_tests --gtest_filter=SeamCatalog.DISABLED_ListTheSeams |
    sed -n 's/^seam\t//p' >"$scratch/seams.tsv"

table="$scratch/table.txt"
{
    echo "# The seam catalog, each seam's filling statements dropped in turn (tests/seams/empty_each_seam.sh)."
    echo "# Columns: seam; its kind (filled by the install path, or empty on purpose); the test programs that"
    echo "# reach it; whether the start-up check (SeamWiringTest.StartUpLeavesNoSeamEmpty) failed; whether the"
    echo "# test the catalog names failed; the number of other tests that failed, and the first of them."
    echo "# \"NOTHING FAILS\" marks a filled seam whose drop no behaviour test noticed."
    echo "# Run $(date -u +%Y-%m-%d) over $(grep -c . "$scratch/seams.tsv") seams; baseline failures, left out below:" \
        "$(tr '\n' ' ' <"$scratch/baseline")"
} >"$table"
rows="$scratch/rows.txt"
: >"$rows"
while IFS="$(printf '\t')" read -r name kind test; do
    if [ "$#" -gt 0 ]; then
        wanted=
        for w in "$@"; do [ "$w" = "$name" ] && wanted=1; done
        [ -n "$wanted" ] || continue
    fi
    reached=
    failed=
    for program in $programs; do
        grep -qxF "$name" "$scratch/survey/$(basename "$program")" 2>/dev/null || continue
        reached="$reached${reached:+,}$(basename "$program")"
        failed=$(printf '%s\n%s' "$failed" "$(run_program "$name" "$program")")
    done
    failed=$(printf '%s\n' "$failed" | grep -v '^$' | grep -vxF -f "$scratch/baseline" || true)
    case $test in
    *.* | "") ;;
    *)
        # A run of the executable: zarn fills every seam.
        cmake --build "$scratch/build" --target zarn piccompare >/dev/null
        ZARN_EMPTY_SEAM="$name" ctest --test-dir "$scratch/build" -R "^$test\$" >"$scratch/runs/ctest" 2>&1 ||
            failed=$(printf '%s\n%s' "$failed" "$test")
        ;;
    esac
    startup=no
    printf '%s\n' "$failed" | grep -qx 'SeamWiringTest.StartUpLeavesNoSeamEmpty' && startup=yes
    named=-
    if [ -n "$test" ]; then
        named=no
        printf '%s\n' "$failed" | grep -qx -e "$test" -e "crashed:$test" && named=yes
    fi
    others=$(printf '%s\n' "$failed" | grep -v -e '^$' -e '^SeamWiringTest\.' -e "^$test\$" || true)
    count=$(printf '%s\n' "$others" | grep -c . || true)
    first=$(printf '%s\n' "$others" | head -n 3 | tr '\n' ' ')
    verdict=
    [ "$kind" = filled ] && [ "$count" -eq 0 ] && [ "$named" != yes ] && verdict="NOTHING FAILS"
    [ "$kind" = filled ] && [ -z "$test" ] && verdict="${verdict:+$verdict; }NO TEST NAMED"
    [ "$named" = no ] && verdict="${verdict:+$verdict; }NAMED TEST PASSES"
    [ -z "$reached" ] && [ "$kind" = filled ] && verdict="${verdict:+$verdict; }NO PROGRAM FILLS IT"
    printf '%s\t%s\t%s\tstart-up:%s\tnamed:%s\t%s\t%s%s\n' "$name" "$kind" "${reached:--}" "$startup" "$named" \
        "$count" "$first" "${verdict:+  <- $verdict}" | tee -a "$rows"
done <"$scratch/seams.tsv"

if [ -n "$record" ]; then
    recorded="$here/engine/foundation/SeamCatalogRun.txt"
    if [ "$#" -gt 0 ] && [ -f "$recorded" ]; then
        # Rows of the seams not run this time stay as they were.
        cut -f 1 "$rows" >"$scratch/rerun"
        grep -v '^#' "$recorded" | awk -F '\t' 'NR == FNR { rerun[$1] = 1; next } !($1 in rerun)' "$scratch/rerun" - \
            >>"$rows" || true
        grep '^#' "$recorded" >"$table"
    fi
    sort -o "$rows" "$rows"
    cat "$table" "$rows" >"$recorded"
fi
