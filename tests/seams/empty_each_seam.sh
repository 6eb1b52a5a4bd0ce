#!/bin/sh
# Empties each seam of the engine's seam catalog in turn and records which tests fail without it.
# Run by hand, not by CI: it copies the checkout to a scratch folder, builds test_app there with
# ZARN_SEAM_EMPTYING (the install path then empties the seam that ZARN_EMPTY_SEAM names after each
# of its steps), and runs test_app once per seam. Its table goes to stdout and, with --record, to
# engine/foundation/SeamCatalogRun.txt.
#
#   tests/seams/empty_each_seam.sh [--record] [seam name...]
#
# A test that ends its run (a crash, or the time limit) is listed as "crashed:<test>".
#
# Environment: SCRATCH (default /tmp/zarn-seam-scratch), JOBS (build jobs, default 3), SHARDS
# (test_app runs side by side per seam, default 3), LIMIT (seconds a run may take, default 300),
# NAMED_ONLY (1: run only each seam's named test and the start-up check, a quick check that every
# seam's test still fails without it; no other test is run).
set -eu

here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=${SCRATCH:-/tmp/zarn-seam-scratch}
jobs=${JOBS:-3}
shards=${SHARDS:-3}
record=
if [ "${1:-}" = "--record" ]; then
    record=1
    shift
fi

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2

rm -rf "$scratch/src" "$scratch/runs"
mkdir -p "$scratch/src" "$scratch/runs"
# Modification times are kept, so that a second run rebuilds only what changed.
tar -C "$here" --exclude=./build --exclude=./.git -cf - . | tar -C "$scratch/src" -xf -
cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARN_SEAM_EMPTYING=ON \
    -DZARN_BENCH=OFF >/dev/null
cmake --build "$scratch/build" --target test_app -- -j"$jobs" -l 10 >"$scratch/build.log" ||
    { tail -n 30 "$scratch/build.log"; exit 1; }
app="$scratch/build/tests/app/test_app"

# One run of test_app with the seam named by $1 emptied (none for ""), in $shards shards; prints
# the tests that failed, one a line, and "crashed:<test>" for a test that ended its shard.
run() {
    out="$scratch/runs/$(printf '%s' "$1" | tr -c 'A-Za-z0-9_.' '_')"
    filter='*'
    [ -n "${NAMED_ONLY:-}" ] && filter="SeamWiringTest.StartUpLeavesNoSeamEmpty${2:+:$2}"
    i=0
    while [ "$i" -lt "$shards" ]; do
        # A seam whose absence hangs a test ends the shard at the time limit.
        ZARN_EMPTY_SEAM="$1" GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
            timeout -k 10 "${LIMIT:-300}" "$app" --gtest_filter="$filter" >"$out.$i" 2>&1 &
        i=$((i + 1))
    done
    wait || true
    i=0
    while [ "$i" -lt "$shards" ]; do
        # A parameterised test's line goes on with ", where GetParam() = ...".
        sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_/.]*\)\(, where .*\| (.*)\)\{0,1\}$/\1/p' "$out.$i" | grep -v ' ' | sort -u
        if ! grep -q '^\[==========\] .* ran\.' "$out.$i"; then
            last=$(sed -n 's/^\[ RUN      \] //p' "$out.$i" | tail -n 1)
            echo "crashed:$last"
        fi
        i=$((i + 1))
    done | sort -u
}

"$app" --gtest_also_run_disabled_tests --gtest_filter=SeamCatalog.DISABLED_ListTheSeams |
    sed -n 's/^seam\t//p' >"$scratch/seams.tsv"
# A seam may name a ctest of the executable (zarn_runs_pictures): that needs zarn and the demo's data.
if cut -f 3 "$scratch/seams.tsv" | grep -q '^[a-z0-9_][a-z0-9_]*$'; then
    demo=$(ninja -C "$scratch/build" -t targets all | sed -n 's/^\(tools\/[^:]*demo[^:]*\): phony$/\1/p')
    # shellcheck disable=SC2086
    cmake --build "$scratch/build" --target zarn piccompare zarnres $demo -- -j"$jobs" -l 10 >>"$scratch/build.log" ||
        { tail -n 30 "$scratch/build.log"; exit 1; }
fi
run "" >"$scratch/baseline"

table="$scratch/table.txt"
{
    echo "# The seam catalog emptied one seam at a time (tests/seams/empty_each_seam.sh)."
    echo "# Columns: seam; its kind (filled by the install path, or empty on purpose); whether the start-up"
    echo "# check (SeamWiringTest.StartUpLeavesNoSeamEmpty) failed; whether the test the catalog names failed;"
    echo "# the number of other tests that failed, and the first of them. \"NOTHING FAILS\" marks a"
    echo "# seam whose emptying no behaviour test noticed."
    [ -n "${NAMED_ONLY:-}" ] && echo "# Named tests only (NAMED_ONLY): no other test was run; the last columns show the named test."
    echo "# Baseline failures, left out below: $(tr '\n' ' ' <"$scratch/baseline")"
} >"$table"
while IFS="$(printf '\t')" read -r name kind test; do
    if [ "$#" -gt 0 ]; then
        wanted=
        for w in "$@"; do [ "$w" = "$name" ] && wanted=1; done
        [ -n "$wanted" ] || continue
    fi
    failed=$(run "$name" "$test" | grep -vxF -f "$scratch/baseline" || true)
    case $test in
    *.* | "") ;;
    *)
        ZARN_EMPTY_SEAM="$name" ctest --test-dir "$scratch/build" -R "^$test\$" >"$scratch/runs/ctest" 2>&1 ||
            failed=$(printf '%s\n%s' "$failed" "$test")
        ;;
    esac
    printf '%s\n' "$failed" >"$scratch/runs/$(printf '%s' "$name" | tr -c 'A-Za-z0-9_.' '_').failed"
    startup=no
    printf '%s\n' "$failed" | grep -qx 'SeamWiringTest.StartUpLeavesNoSeamEmpty' && startup=yes
    named=-
    if [ -n "$test" ]; then
        named=no
        printf '%s\n' "$failed" | grep -qx -e "$test" -e "crashed:$test" && named=yes
    fi
    others=$(printf '%s\n' "$failed" | grep -v -e '^$' -e '^SeamWiringTest\.' || true)
    count=$(printf '%s\n' "$others" | grep -c . || true)
    first=$(printf '%s\n' "$others" | head -n 3 | tr '\n' ' ')
    verdict=
    [ "$kind" = filled ] && [ "$count" -eq 0 ] && [ -z "${NAMED_ONLY:-}" ] && verdict="NOTHING FAILS"
    [ "$kind" = filled ] && [ -z "$test" ] && [ -n "${NAMED_ONLY:-}" ] && verdict="NO TEST NAMED"
    [ "$named" = no ] && verdict="${verdict:+$verdict; }NAMED TEST PASSES"
    printf '%s\t%s\tstart-up:%s\tnamed:%s\t%s\t%s%s\n' "$name" "$kind" "$startup" "$named" "$count" "$first" \
        "${verdict:+  <- $verdict}" | tee -a "$table"
done <"$scratch/seams.tsv"

if [ -n "$record" ]; then
    cp "$table" "$here/engine/foundation/SeamCatalogRun.txt"
fi
