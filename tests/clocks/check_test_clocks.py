#!/usr/bin/env python3
"""Lists every deadline of the tests shorter than a minute: a wall-clock time built from now()
(now() + 10 s), a wait on a future or a condition (wait_for(..., 2 s), wait_until), a bound on a
measured time, directly or held in a name or counted (EXPECT_LT(now() - start, 5 s), elapsed < 2s,
.count() < 3), a sleep a check follows, and the engine's own waits a test hands a length
(FinishAll(1.0)). Lengths are read as chrono types, literals (2s, 500ms) or duration<double>(x). A busy machine stretches every thread and device by any amount, so such a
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
         "nanoseconds": 1e-9, "h": 3600.0, "min": 60.0, "s": 1.0, "ms": 1e-3, "us": 1e-6, "ns": 1e-9,
         "std::milli": 1e-3, "std::micro": 1e-6, "std::nano": 1e-9, "": 1.0}
# A length written out: std::chrono::seconds(2), a literal (2s, 500ms), duration<double>(0.5).
DURATION = (r"(?:(?:std::)?chrono::(?P<unit>hours|minutes|seconds|milliseconds|microseconds|nanoseconds)\(\s*(?P<n1>[\d.]+)\s*\)"
            r"|(?<![\w.])(?P<n2>\d[\d.']*)(?P<suffix>h|min|s|ms|us|ns)\b"
            r"|duration<\s*(?:double|float)\s*(?:,\s*(?P<ratio>std::(?:milli|micro|nano))\s*)?>\(\s*(?P<n3>[\d.]+)\s*\))")
TIME = re.compile(DURATION)
NUMBER = r"(?P<n4>[\d.]+)"
# (what the deadline is, a pattern that ends at the length)
FORMS = [
    ("a deadline from now", re.compile(r"now\(\)\s*\+\s*" + DURATION)),
    ("a wait", re.compile(r"\bwait_(?:for|until)\([^;]*?" + DURATION)),
    ("a bound on a measured time", re.compile(r"_(?:LT|LE)\([^;]*(?:now\(\)|@TIMED@)[^;]*?(?:" + DURATION + r"|\.count\(\)[^;]*?,\s*" + NUMBER + r")")),
    ("a measured time compared", re.compile(r"(?:now\(\)|@TIMED@)[^;]*?(?:\.count\(\))?\s*<=?\s*(?:" + DURATION + r"|" + NUMBER + r"\b)")),
    ("an engine's wait given its length", re.compile(r"\bFinishAll\(\s*" + NUMBER + r"\s*\)")),
]
# A name given a time taken from the clock (auto start = Clock::now(); auto elapsed = now() - start).
TIMED = re.compile(r"\b(?:auto|[\w:]+)\s+(\w+)\s*=\s*[^;]*\bnow\(\)")
SLEEP = re.compile(r"\bsleep_for\(\s*" + DURATION)
CHECK = re.compile(r"^\s*(?:EXPECT|ASSERT)_")
LOOP_HEAD = re.compile(r"^\s*(?:for|while)\b.*\)\s*$")
# Short waits kept on purpose: (file, text of the wait) -> reason.
KEPT = {
    ("platform/movie/HeldPictures.h", "std::chrono::seconds(2)"):
        "a decoder with nothing to do never comes to the gate, so the wait must end; a decoder slower "
        "than it only has a later frame find its picture",
    ("platform/os/EndingDeadlineTest.cpp", "now() + 2s"):
        "a bound on the deadline the ending set before it, which only comes nearer as the test is held up",
    ("platform/os/EndingDeadlineTest.cpp", "now() + 1ms"):
        "a time point handed to the bound as a value, never waited for",
    ("platform/gfx/GlTextureTest.cpp", "sleep_for(std::chrono::milliseconds(50)"):
        "a check that nothing more is made after: a slow machine can let a fault pass, never fail a right run",
    ("platform/os/DocumentOpenerTest.cpp", "sleep_for(std::chrono::milliseconds(200)"):
        "a check that the game's program never ran: a slow machine can let a fault pass, never fail a right run",
    ("render/TextureConvertQueueTest.cpp", "sleep_for(std::chrono::milliseconds(50)"):
        "a check that no more conversions finish past the limit: a slow machine can let a fault pass, never "
        "fail a right run",
    ("render/HeldConversions.h", "wait_for(lock, std::chrono::milliseconds(1)"):
        "a poll of the conversion's stop flag, which no condition variable signals; the loop itself "
        "gives up after minutes",
}


def seconds(match):
    groups = match.groupdict()
    if groups.get("n1"):
        return float(groups["n1"]) * UNITS[groups["unit"]]
    if groups.get("n2"):
        return float(groups["n2"].replace("'", "")) * UNITS[groups["suffix"]]
    if groups.get("n3"):
        return float(groups["n3"]) * UNITS[groups.get("ratio") or ""]
    # A bare number: a count in the unit the statement measures in; a clock's own difference counts
    # its ticks (nanoseconds), a duration<double> seconds.
    text = match.group(0)
    unit = next((name for name in ("hours", "minutes", "seconds", "milliseconds", "microseconds", "nanoseconds")
                 if re.search(r"\b%s\b" % name, text)), None)
    if unit is None:
        unit = "seconds" if re.search(r"duration<\s*(?:double|float)|FinishAll", text) else "nanoseconds"
    return float(groups["n4"]) * UNITS[unit]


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
            lines = ["" if line.strip().startswith("//") else re.sub(r"//.*", "", line) for line in lines]
            timed = sorted(set(TIMED.findall("\n".join(lines))), key=len, reverse=True)
            timed_names = r"\b(?:%s)\b" % "|".join(map(re.escape, timed)) if timed else r"(?!x)x"
            forms = [(what, re.compile(form.pattern.replace("@TIMED@", timed_names))) for what, form in FORMS]

            def found(number, what, length, shown):
                if length >= MINUTE:
                    return
                held = next((key for key in kept if key[0] == relative and key[1] in shown), None)
                if held:
                    used.add(held)
                    return
                findings.append("%s:%d: %s of %g s (%s): measure the device's clock or count frames, "
                                "and give a hang minutes" % (relative, number, what, length, shown.strip()))

            for number, line in enumerate(lines, 1):
                # A statement may run onto the next line.
                text = line + " " + (lines[number] if number < len(lines) else "")
                hits = []
                for what, form in forms:
                    for match in form.finditer(text):
                        if match.start() < len(line) and not any(match.end() == end for end, _ in hits):
                            hits.append((match.end(), what))
                            found(number, what, seconds(match), match.group(0))
                sleep = SLEEP.search(line)
                after = next((l for l in lines[number:number + 3] if l.strip()), "")
                before = next((l for l in reversed(lines[max(0, number - 3):number - 1]) if l.strip()), "")
                # A sleep that is a loop's body polls, and the loop's own bound is the deadline.
                if sleep and CHECK.match(after) and not LOOP_HEAD.match(before):
                    found(number, "a sleep and then a check", seconds(sleep), sleep.group(0))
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
