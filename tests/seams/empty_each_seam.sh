#!/bin/bash
# Drops the engine's filling statement of each seam of the seam catalog in turn, as a careless edit
# would, and records which tests fail without it. Run by hand, never by ctest or CI: a whole run
# over the catalog takes about 45 minutes at JOBS=3 on a loaded 8-core machine (the scratch build,
# with the compiler cache warm, about 5 more). It copies the checkout to a
# scratch folder and builds it there with ZARN_SEAM_EMPTYING, whose seam catalog refuses every fill
# of the seam named by ZARN_EMPTY_SEAM that comes from engine code (a test's own doubles still go
# in), so the seam keeps the empty default the dropped statement leaves.
#
#   tests/seams/empty_each_seam.sh [--record] [seam name...]
#
# 1. The baseline: every test program runs whole as it is, and every other ctest (the runs of the
#    executable, the chaos runs, the replays) runs once; each writes down, test by test, the seams
#    it reads (ZARN_SEAM_SURVEY; a function-pointer hook counts as read wherever it is filled).
# 2. For each seam the engine fills, each test program that reads it runs once with the seam's
#    fills dropped, filtered by gtest to the tests that read it, the seam's named test and the
#    start-up check; JOBS such runs go side by side.
# 3. For a seam whose named test is another ctest (a run of the executable), that ctest runs with
#    it dropped; with OTHER_CTESTS=all, so do the other ctests that read a seam step 2 caught
#    nothing for.
# A failure of the baseline is left out of the rows. A test of another program than test_app is
# written "<program>:<test>"; a run that ends early (a crash, or the time limit) is listed as
# "crashed:<test>", after the last test it started.
#
# Its table goes to stdout and, with --record, to tests/seams/SeamCatalogRun.txt (seams named on
# the command line replace their rows in the recorded table and keep the others).
#
# Environment: SCRATCH (default /tmp/zarn-seam-scratch), JOBS (build jobs and runs side by side,
# default 3, never more), LIMIT (seconds one run may take, default 600), OTHER_CTESTS (see 3.),
# REUSE (non-empty: the scratch build, baseline and test-program runs stay; steps 3 and the table
# are done again, as after a run stopped in step 3).
set -eu

here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=${SCRATCH:-/tmp/zarn-seam-scratch}
jobs=${JOBS:-3}
[ "$jobs" -gt 3 ] && jobs=3
limit=${LIMIT:-600}
record=
if [ "${1:-}" = "--record" ]; then
    record=1
    shift
fi
started=$(date +%s)

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2

if [ -z "${REUSE:-}" ]; then
    rm -rf "$scratch/src" "$scratch/runs" "$scratch/survey" "$scratch/jobs"
    mkdir -p "$scratch/src" "$scratch/runs" "$scratch/survey" "$scratch/jobs"
    # Modification times are kept, so that a second run rebuilds only what changed.
    tar -C "$here" --exclude=./build --exclude=./.git -cf - . | tar -C "$scratch/src" -xf -
    cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARN_SEAM_EMPTYING=ON \
        -DZARN_BENCH=OFF >/dev/null
    cmake --build "$scratch/build" -- -j"$jobs" >"$scratch/build.log" || { tail -n 30 "$scratch/build.log"; exit 1; }
fi
built=$(date +%s)
app="$scratch/build/tests/app/test_app"
programs=$(find "$scratch/build/tests" -maxdepth 2 -type f -name 'test_*' -perm -u+x | sort)
# The other ctests: every ctest that is not one of the test programs.
gtests=$(for p in $programs; do basename "$p" | sed 's/^test_//'; done)
ctests=$(ctest --test-dir "$scratch/build" -N | sed -n 's/^ *Test *#[0-9]*: //p' | grep -vxF -f <(printf '%s\n' $gtests) || true)

# Whether the seam $1 is one of those named on the command line (all are when none is).
selected=("$@")
wanted() {
    [ "${#selected[@]}" -eq 0 ] && return 0
    for w in "${selected[@]}"; do [ "$w" = "$1" ] && return 0; done
    return 1
}

"$app" --gtest_also_run_disabled_tests --gtest_filter=SeamCatalog.DISABLED_ListTheSeams |
    sed -n 's/^seam\t//p' | sort >"$scratch/seams.tsv"

safe() { printf '%s' "$1" | tr -c 'A-Za-z0-9_.' '_'; }

# The failed tests of a gtest program's output $1, one a line, prefixed $2.
failures() {
    # A parameterised test's line goes on with ", where GetParam() = ...".
    sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_/.]*\)\(, where .*\| (.*)\)\{0,1\}$/\1/p' "$1" | grep -v ' ' | sed "s/^/$2/" || true
    if ! grep -q '^\[==========\] .* ran\.' "$1"; then
        echo "crashed:$2$(sed -n 's/^\[ RUN      \] //p' "$1" | tail -n 1)"
    fi
}
prefix_of() {
    case $1 in
    test_app) ;;
    *) printf '%s:' "${1#test_}" ;;
    esac
}

# One job: "gtest <seam> <program> <filter file>", "named <seam> <program> <filter file>" (the
# seam's named test alone, so that an earlier test's crash cannot keep it from running) or "ctest
# <seam> <ctest>"; <seam> "-" for the baseline. Writes the job's failures to
# runs/<seam>.<program or ctest>[.named].failed.
run_job() {
    kind=$1 seam=$2 what=$3
    empty=$seam
    [ "$seam" = - ] && empty=
    out="$scratch/runs/$(safe "$seam").$(basename "$what")"
    [ "$kind" = named ] && out="$out.named"
    if [ "$kind" = gtest ] || [ "$kind" = named ]; then
        survey=
        [ "$seam" = - ] && survey="$scratch/survey/$(basename "$what")"
        filter=$(cat "$4")
        [ -n "${5:-}" ] && export GTEST_TOTAL_SHARDS=$5 GTEST_SHARD_INDEX=$6
        ZARN_EMPTY_SEAM="$empty" ZARN_SEAM_SURVEY="$survey" GTEST_FILTER="$filter" \
            timeout -k 10 "$limit" "$what" >"$out${6:+.$6}" 2>&1 || true
        failures "$out${6:+.$6}" "$(prefix_of "$(basename "$what")")" >"$out${6:+.$6}.failed"
    else
        survey=
        [ "$seam" = - ] && survey="$scratch/survey/ctest.$what"
        ZARN_EMPTY_SEAM="$empty" ZARN_SEAM_SURVEY="$survey" ZARN_SEAM_SURVEY_TEST="$what" \
            timeout -k 10 "$limit" ctest --test-dir "$scratch/build" -R "^$what\$" --timeout "$limit" >"$out" 2>&1 ||
            echo "$what" >"$out.failed"
        touch "$out.failed"
    fi
}
export -f run_job failures prefix_of safe
export scratch limit

# Runs the job lines of file $1, $jobs at a time.
run_jobs() {
    tr '\n' '\0' <"$1" | xargs -0 -r -P "$jobs" -n 1 bash -c 'run_job $0'
}

if [ -z "${REUSE:-}" ]; then
# 1. The baseline. test_app, the longest, is split into shards.
echo '*' >"$scratch/jobs/all"
: >"$scratch/jobs/baseline"
i=0
while [ "$i" -lt "$jobs" ]; do
    echo "gtest - $app $scratch/jobs/all $jobs $i" >>"$scratch/jobs/baseline"
    i=$((i + 1))
done
for program in $programs; do
    [ "$program" = "$app" ] || echo "gtest - $program $scratch/jobs/all" >>"$scratch/jobs/baseline"
done
for test in $ctests; do echo "ctest - $test" >>"$scratch/jobs/baseline"; done
run_jobs "$scratch/jobs/baseline"
cat "$scratch"/runs/_.*.failed | sort -u >"$scratch/baseline"  # "_": the baseline's "-", made safe
baselined=$(date +%s)

# 2. Each filled seam, in each test program that reads it. A test program's job runs the tests that
# read the seam ("Suite.*" where a suite's own set-up read it, everything where the program did
# before or after its tests), its named test and, in test_app, the start-up check; the named test
# also runs alone.
: >"$scratch/jobs/seams"
while IFS="$(printf '\t')" read -r name kind test; do
    [ "$kind" = filled ] && wanted "$name" || continue
    case $test in
    *:*.*) named_program=test_${test%%:*} named=${test#*:} ;;
    *.*) named_program=test_app named=$test ;;
    *) named_program= named= ;;
    esac
    for program in $programs; do
        base=$(basename "$program")
        tests=$(awk -F '\t' -v seam="$name" '$2 == seam { print $1 }' "$scratch/survey/$base" 2>/dev/null | sort -u)
        if [ "$base" = "$named_program" ]; then
            tests=$(printf '%s\n%s' "$tests" "$named")
            printf '%s\n' "$named" >"$scratch/jobs/$(safe "$name").$base.named"
            echo "named $name $program $scratch/jobs/$(safe "$name").$base.named" >>"$scratch/jobs/seams"
        fi
        [ -n "$(printf '%s' "$tests" | tr -d '\n')" ] || continue
        [ "$base" = test_app ] && tests=$(printf '%s\n%s' "$tests" SeamWiringTest.StartUpLeavesNoSeamEmpty)
        printf '%s\n' "$tests" | grep -qx '\*' && tests='*'
        filter="$scratch/jobs/$(safe "$name").$base"
        printf '%s\n' "$tests" | grep -v '^$' | sort -u | paste -sd: >"$filter"
        echo "gtest $name $program $filter" >>"$scratch/jobs/seams"
    done
done <"$scratch/seams.tsv"
# The longest filters first.
while read -r kind seam program filter; do
    printf '%s\t%s\n' "$(wc -c <"$filter")" "$kind $seam $program $filter"
done <"$scratch/jobs/seams" | sort -rn | cut -f 2 >"$scratch/jobs/seams.sorted"
run_jobs "$scratch/jobs/seams.sorted"
stepped=$(date +%s)
else
    baselined=$built stepped=$built
fi

# What the test programs found for a seam, less the baseline; with "all", what the other ctests found too.
found() {
    {
        cat "$scratch/runs/$(safe "$1")".test_*.failed 2>/dev/null || true
        if [ "${2:-}" = all ]; then
            for t in $ctests; do cat "$scratch/runs/$(safe "$1").$t.failed" 2>/dev/null || true; done
        fi
    } | sort -u | grep -vxF -f "$scratch/baseline" || true
}

# 3. The ctest a seam names, if it names one; with OTHER_CTESTS=all, also every other ctest that
# reads a seam no test program caught (well over a thousand runs of the executable: hours).
: >"$scratch/jobs/ctests"
while IFS="$(printf '\t')" read -r name kind test; do
    [ "$kind" = filled ] && wanted "$name" || continue
    case $test in
    *.*) ;;
    ?*) echo "ctest $name $test" >>"$scratch/jobs/ctests" ;;
    esac
    [ "${OTHER_CTESTS:-}" = all ] || continue
    case $test in
    *.*) found "$name" | grep -v -e '^SeamWiringTest\.' -e '^crashed:SeamWiringTest\.' | grep -q . && continue ;;
    esac
    for other in $ctests; do
        [ "$other" = "$test" ] && continue
        grep -q "	$name\$" "$scratch/survey/ctest.$other" 2>/dev/null && echo "ctest $name $other" >>"$scratch/jobs/ctests"
    done
done <"$scratch/seams.tsv"
run_jobs "$scratch/jobs/ctests"
finished=$(date +%s)

table="$scratch/table.txt"
{
    echo "# The seam catalog, each seam's filling statements dropped in turn (tests/seams/empty_each_seam.sh)."
    echo "# Columns: seam; its kind (filled by the install path, or empty on purpose); the test programs and"
    echo "# other ctests that read it; whether the start-up check (SeamWiringTest.StartUpLeavesNoSeamEmpty)"
    echo "# failed; whether the test the catalog names failed; the number of other tests that failed, and the"
    echo "# first of them. \"NOTHING FAILS\" marks a filled seam whose drop no test but the start-up check noticed."
    if [ "${OTHER_CTESTS:-}" = all ]; then
        echo "# The other ctests ran for a seam that no test program's test caught or that names one of them."
    else
        echo "# Of the other ctests only the one a seam names ran with it dropped (OTHER_CTESTS=all runs them all)."
    fi
    echo "# Run $(date -u +%Y-%m-%d) over $(grep -c . "$scratch/seams.tsv") seams at JOBS=$jobs: build $((built - started)) s," \
        "baseline $((baselined - built)) s, test programs $((stepped - baselined)) s, other ctests $((finished - stepped)) s."
    echo "# Baseline failures, left out below: $(tr '\n' ' ' <"$scratch/baseline")"
} >"$table"
rows="$scratch/rows.txt"
: >"$rows"
while IFS="$(printf '\t')" read -r name kind test; do
    wanted "$name" || continue
    reached=
    for program in $programs; do
        grep -q "	$name\$" "$scratch/survey/$(basename "$program")" 2>/dev/null &&
            reached="$reached${reached:+,}$(basename "$program")"
    done
    for t in $ctests; do
        grep -q "	$name\$" "$scratch/survey/ctest.$t" 2>/dev/null && reached="$reached${reached:+,}$t"
    done
    failed=$(found "$name" all)
    startup=no
    printf '%s\n' "$failed" | grep -qx 'SeamWiringTest.StartUpLeavesNoSeamEmpty' && startup=yes
    named=-
    if [ -n "$test" ]; then
        named=no
        printf '%s\n' "$failed" | grep -qx -e "$test" -e "crashed:$test" && named=yes
    fi
    others=$(printf '%s\n' "$failed" | grep -v -e '^$' -e '^SeamWiringTest\.StartUp' -e '^crashed:SeamWiringTest\.StartUp' |
        grep -vx -e "$test" -e "crashed:$test" || true)
    count=$(printf '%s\n' "$others" | grep -c . || true)
    first=$(printf '%s\n' "$others" | head -n 3 | tr '\n' ' ')
    verdict=
    if [ "$kind" = filled ]; then
        [ "$count" -eq 0 ] && [ "$named" != yes ] && verdict="NOTHING FAILS"
        [ -z "$test" ] && verdict="${verdict:+$verdict; }NO TEST NAMED"
        [ "$named" = no ] && verdict="${verdict:+$verdict; }NAMED TEST PASSES"
        [ -z "$reached" ] && verdict="${verdict:+$verdict; }NO TEST READS IT"
    else
        startup=- named=- count=-
    fi
    printf '%s\t%s\t%s\tstart-up:%s\tnamed:%s\t%s\t%s%s\n' "$name" "$kind" "${reached:--}" "$startup" "$named" \
        "$count" "$first" "${verdict:+  <- $verdict}" | tee -a "$rows"
done <"$scratch/seams.tsv"
summary() {
    echo "# Filled seams: $(grep -c '	filled	' "$1" || true); their named test fails on the drop:" \
        "$(grep -c 'named:yes' "$1" || true); nothing but the start-up check fails: $(grep -c 'NOTHING FAILS' "$1" || true)."
}

if [ -n "$record" ]; then
    recorded="$here/tests/seams/SeamCatalogRun.txt"
    if [ "$#" -gt 0 ] && [ -f "$recorded" ]; then
        # Rows of the seams not run this time stay as they were; the header says which were run again.
        cut -f 1 "$rows" >"$scratch/rerun"
        grep -v '^#' "$recorded" | awk -F '\t' 'NR == FNR { rerun[$1] = 1; next } !($1 in rerun)' "$scratch/rerun" - \
            >>"$rows" || true
        {
            grep '^#' "$recorded" | grep -v '^# Filled seams: '
            echo "# Run again $(date -u +%Y-%m-%d) for: $(tr '\n' ' ' <"$scratch/rerun")"
        } >"$table"
    fi
    sort -o "$rows" "$rows"
    summary "$rows" >>"$table"
    cat "$table" "$rows" >"$recorded"
else
    summary "$rows"
fi
