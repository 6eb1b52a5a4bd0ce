#!/bin/sh
# Runs docs_examples.sh over a checkout of its own whose docs/ holds blocks that must fail (a
# thread's error, a missing text, an error half-way, a wait outside a thread, a syntax error, an
# unknown marker, a failing command, a command writing a file it does not name) beside blocks
# that must pass, and checks that it names each block with the outcome it should have.
# usage: docs_examples_catches.sh <zarn> <zarnres> <build folder>
set -u
here=$(dirname "$0")
got=$(sh "$here/docs_examples.sh" "$1" "$2" "$3" "$here/docs_examples_fixture")
code=$?
outcomes=$(printf '%s\n' "$got" | awk '/^(ok|skip|FAIL) / { sub(/:$/, "", $2); print $1, $2 }' | uniq)
expected="skip docs/faults.md:5
FAIL docs/faults.md:41
FAIL docs/faults.md:49
FAIL docs/faults.md:53
ok docs/faults.md:57
FAIL docs/faults.md:11
FAIL docs/faults.md:19
ok docs/faults.md:28
ok docs/faults.md:33
FAIL docs/faults.md:37
FAIL docs/faults.md:45"
if [ "$code" -ne 1 ] || [ "$outcomes" != "$expected" ]; then
    echo "FAIL docs_examples.sh ended with $code (1 expected) and judged the fixture's blocks so:"
    printf '%s\n' "$got"
    exit 1
fi
echo "ok   docs_examples.sh fails each faulty block of its fixture, by name, and passes the rest"
