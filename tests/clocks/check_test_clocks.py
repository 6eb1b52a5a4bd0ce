#!/usr/bin/env python3
"""Lists every deadline of the tests shorter than a minute: a wall-clock time built from now()
(now() + 10 s), a wait on a future or a condition (wait_for(..., 2 s)), a bound on a measured time
(EXPECT_LT(now() - start, 5 s)) and the engine's own waits a test hands a length (FinishAll(1.0)). A busy machine stretches every thread and device by any amount, so such a
deadline fails a test that is right; what a test decides by time it measures on the device's own
clock or counts in frames and steps, and a deadline only catches a hang. The few short waits kept,
each for its reason, are listed in KEPT by file and the text of the wait. Each finding is one
line; the exit status is the number of findings (capped).

    check_test_clocks.py <tests folder>
"""

import os
import re
import sys

MINUTE = 60.0
UNITS = {"hours": 3600.0, "minutes": 60.0, "seconds": 1.0, "milliseconds": 1e-3, "microseconds": 1e-6,
         "nanoseconds": 1e-9}
DURATION = r"std::chrono::(hours|minutes|seconds|milliseconds|microseconds|nanoseconds)\(\s*([\d.]+)\s*\)"
# (what the deadline is, a pattern whose last two groups are a unit and a number, or one number
# and the unit it is counted in)
FORMS = [
    ("a deadline from now", re.compile(r"now\(\)\s*\+\s*" + DURATION), None),
    ("a wait", re.compile(r"\bwait_for\([^;]*?" + DURATION), None),
    ("a bound on a measured time", re.compile(r"_(?:LT|LE)\([^;]*now\(\)[^;]*?" + DURATION), None),
    ("an engine's wait given its length", re.compile(r"\bFinishAll\(\s*([\d.]+)\s*\)"), 1.0),
]
# Short waits kept on purpose: (file, text of the wait) -> reason.
KEPT = {
    ("platform/movie/HeldPictures.h", "std::chrono::seconds(2)"):
        "a decoder with nothing to do never comes to the gate, so the wait must end; a decoder slower "
        "than it only has a later frame find its picture",
    ("render/HeldConversions.h", "wait_for(lock, std::chrono::milliseconds(1)"):
        "a poll of the conversion's stop flag, which no condition variable signals; the loop itself "
        "gives up after minutes",
}


def seconds(match, unit):
    if unit is not None:
        return float(match.group(1)) * unit, match.group(0)
    return float(match.group(2)) * UNITS[match.group(1)], match.group(0)


def check(folder, kept=None):
    kept = KEPT if kept is None else kept
    findings, used = [], set()
    for dirpath, _, names in os.walk(folder):
        for name in sorted(names):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(dirpath, name)
            relative = os.path.relpath(path, folder)
            with open(path, errors="replace") as source:
                lines = source.read().split("\n")
            for number, line in enumerate(lines, 1):
                if line.strip().startswith("//"):
                    continue
                # A statement may run onto the next line.
                text = line + " " + (lines[number] if number < len(lines) else "")
                for what, form, unit in FORMS:
                    for match in form.finditer(text):
                        if match.start() >= len(line):
                            continue
                        length, shown = seconds(match, unit)
                        if length >= MINUTE:
                            continue
                        held = next((key for key in kept if key[0] == relative and key[1] in shown), None)
                        if held:
                            used.add(held)
                            continue
                        findings.append("%s:%d: %s of %g s (%s): measure the device's clock or count frames, "
                                        "and give a hang minutes" % (relative, number, what, length, shown.strip()))
    for relative, text in sorted(set(kept) - used):
        findings.append("kept wait %s in %s is gone: take it off the list" % (text, relative))
    return findings


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    findings = check(sys.argv[1])
    for finding in findings:
        print(finding)
    print("%d finding(s)" % len(findings))
    return min(len(findings), 100)


if __name__ == "__main__":
    sys.exit(main())
