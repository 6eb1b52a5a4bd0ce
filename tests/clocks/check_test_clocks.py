#!/usr/bin/env python3
"""Lists every place where a test's outcome hangs on the wall clock over less than a minute: a
real clock's reading (a std::chrono clock's now(), SDL's ticks, clock_gettime, time()) or a sleep whose
result reaches an assertion or the bound of a loop that ends in one. The forms:

- a deadline: a reading plus a length (now() + 2s, start + 2s, SDL_GetTicks64() + ms);
- a wait given a length (wait_for(lock, 2s), f.wait_for(kShort), FinishAll(1.0), and the system's:
  poll, epoll_wait, select and timerfd_settime with a timeout);
- a bound on a measured time: the reading on the small side of a comparison in an assertion
  (EXPECT_LT(elapsed, 2s), EXPECT_GT(2s, elapsed)), in a loop's head, or in an if that fails
  (if (elapsed > 2s) FAIL());
- a sleep and then a check (sleep_for, sleep_until, usleep, SDL_Delay before an assertion);
- a poll: a loop counted to N that sleeps each time and ends in an assertion or hands its result
  back (200 x sleep_for(10ms), then ASSERT).

A length is read wherever it is written: chrono types (qualified or not, with parentheses or
braces), literals (2s, 500ms), duration<double>(x), bare numbers in the unit of the clock they meet,
and names given such a length in the same file; a namespace alias of std::chrono reads as itself. A
time read from the test's own clock (an object's now(), a clock class the file defines) is no
reading of the wall clock, and a sleep made so that a reading taken before it differs from the same
reading after it (EXPECT_NE) is no deadline: a held-up machine only widens the gap.

The check reads one statement at a time in one file: a clock read inside a helper function or a
lambda, a length held in a struct's member, or a wait behind a macro of the test's own is not
followed; a reviewer reads those. None occurs on the tree.

A busy machine stretches every thread and device by any amount, so such a deadline fails a test
that is right; what a test decides by time it measures on the device's own clock or counts in
frames and steps, and a deadline only catches a hang. The few short waits kept, each for its
reason, are listed in KEPT by file and the text of the wait. Each finding is one line; the exit
status is the number of findings (capped).

    check_test_clocks.py <tests folder>
"""

import os
import re
import sys

MINUTE = 60.0
UNITS = {"hours": 3600.0, "minutes": 60.0, "seconds": 1.0, "milliseconds": 1e-3, "microseconds": 1e-6,
         "nanoseconds": 1e-9, "h": 3600.0, "min": 60.0, "s": 1.0, "ms": 1e-3, "us": 1e-6, "ns": 1e-9,
         "std::milli": 1e-3, "std::micro": 1e-6, "std::nano": 1e-9, "": 1.0}
CHRONO_UNIT = r"(?:hours|minutes|seconds|milliseconds|microseconds|nanoseconds)"
# A length written out: a chrono type (std::chrono::seconds(2), seconds{2}), a literal (2s, 500ms),
# duration<double>(0.5).
DURATION = re.compile(
    r"(?:(?<![\w.>:])|(?<=chrono::))(?P<unit>%s)\s*[({]\s*(?P<n1>[\d.']+)\s*[)}]" % CHRONO_UNIT +
    r"|(?<![\w.])(?P<n2>\d[\d.']*)(?P<suffix>h|min|s|ms|us|ns)\b"
    r"|duration<\s*(?:double|float|int|long|long\s+long|unsigned|(?:std::)?u?int\d+_t)\s*(?:,\s*(?P<ratio>std::(?:milli|micro|nano))\s*)?>\s*[({]\s*(?P<n3>[\d.]+)\s*[)}]")
NUMBER = re.compile(r"(?<![\w.])(\d[\d.']*)(?:u|ul|ull|U|UL|ULL|f|F)?(?![\w.])")
REAL_CLOCK_TYPES = r"(?:steady_clock|system_clock|high_resolution_clock|utc_clock|file_clock|tai_clock|gps_clock)"
# Readings of the wall clock that are no chrono clock's, with the unit of a bare number beside them.
TICKS = re.compile(r"\b(?:SDL_GetTicks64|SDL_GetTicks)\s*\(\s*\)")
OTHER_READS = re.compile(r"\b(?:clock_gettime|gettimeofday|timespec_get|SDL_GetPerformanceCounter)\s*\(|"
                         r"(?<![\w.>])(?:std::)?time\s*\(\s*(?:nullptr|NULL|0)\s*\)")
SLEEP = re.compile(r"(?<![\w.>])(?:std::this_thread::|this_thread::)?(?P<kind>sleep_for|sleep_until|usleep|SDL_Delay|"
                   r"nanosleep|sleep)\s*\(")
# A system call given a timeout: (argument index, unit of a bare number).
SYSTEM_WAITS = {"poll": (2, 1e-3), "ppoll": (2, None), "epoll_wait": (3, 1e-3), "select": (4, None),
                "pselect": (4, None), "timerfd_settime": (2, None)}
SYSTEM_WAIT = re.compile(r"(?<![\w.>:])(?:::)?(?P<call>%s)\s*\(" % "|".join(SYSTEM_WAITS))
WAIT = re.compile(r"(?:\.|->)\s*(?P<kind>wait_for|try_lock_for|try_acquire_for)\s*\(|\b(?P<engine>FinishAll)\s*\(")
# Times the C library gives in whole seconds.
C_SECONDS = re.compile(r"\.tv_sec\b|(?<![\w.>])(?:std::)?(?:difftime|time)\s*\(")
CHECK = re.compile(r"\b(?:EXPECT|ASSERT)_\w+\s*\(|\b(?:FAIL|ADD_FAILURE|GTEST_FAIL)\s*\(")
FAILS = re.compile(r"^\s*(?:\{\s*)?(?:(?:GTEST_)?FAIL\s*\(|ADD_FAILURE\s*\(|break\b|return\s+false\b|"
                   r"(?:EXPECT|ASSERT)_\w+\s*\()")
LOOP = re.compile(r"^\s*(?P<kind>for|while)\s*\(")
COUNTED = re.compile(r"\b\w+\s*(?:<=?|!=)\s*(?P<n>\d[\d']*)\b|\b(?P<m>\d[\d']*)\s*>=?\s*\w+\b")

# Short waits kept on purpose: (file, text of the wait) -> reason.
KEPT = {
    ("platform/movie/HeldPictures.h", "std::chrono::seconds(2)"):
        "a decoder with nothing to do never comes to the gate, so the wait must end; a decoder slower "
        "than it only has a later frame find its picture",
    ("platform/os/EndingDeadlineTest.cpp", "now() + 2s"):
        "a bound on the deadline the ending set before it, which only comes nearer as the test is held up",
    ("platform/os/EndingDeadlineTest.cpp", "before + 2s"):
        "a lower bound on the deadline the ending set: a test held up only sets it later",
    ("platform/os/QuitSignalsTest.cpp", "before + std::chrono::milliseconds(300)"):
        "a lower bound on the deadline the signal set: read before the signal, a test held up only sets it later",
    ("platform/os/QuitSignalsTest.cpp", "after + std::chrono::milliseconds(300)"):
        "an upper bound on the deadline the signal set: read after the signal, a test held up only moves it earlier",
    ("platform/os/EndingDeadlineTest.cpp", "now() + 1ms"):
        "a time point handed to the bound as a value, never waited for",
    ("platform/gfx/GlTextureTest.cpp", "sleep_for(std::chrono::milliseconds(50)"):
        "a check that nothing more is made after: a slow machine can let a fault pass, never fail a right run",
    ("platform/os/DocumentOpenerTest.cpp", "sleep_for(std::chrono::milliseconds(200)"):
        "a check that the game's program never ran: a slow machine can let a fault pass, never fail a right run",
    ("render/TextureConvertQueueTest.cpp", "sleep_for(std::chrono::milliseconds(50)"):
        "a check that no more conversions finish past the limit: a slow machine can let a fault pass, never "
        "fail a right run",
    ("platform/gfx/X11StartTest.cpp", "poll(&fd, 1, 10)"):
        "the window killer's wait for the server's next event between looks at its stop flag; it decides "
        "nothing",
    ("render/HeldConversions.h", "wait_for(lock, std::chrono::milliseconds(1)"):
        "a poll of the conversion's stop flag, which no condition variable signals; the loop itself "
        "gives up after minutes",
}


def code(text):
    """The text with comments and the insides of strings and character literals blanked, lines kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join(c if c == "\n" else " " for c in text[i:end]))
            i = end
        elif text[i] == "#" and text[:i].rstrip(" \t").endswith(("\n", "")) and \
                (i == 0 or text[:i].rstrip(" \t")[-1:] in ("", "\n")):
            # A preprocessor line (with its continuations) holds no statement.
            end = i
            while True:
                end = text.find("\n", end)
                if end < 0 or text[end - 1] != "\\":
                    break
                end += 1
            end = n if end < 0 else end
            out.append("".join(c if c == "\n" else " " for c in text[i:end]))
            i = end
        elif text[i] in "\"'" and not (text[i] == "'" and i > 0 and text[i - 1].isdigit()):
            j = i + 1
            while j < n and text[j] != text[i] and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i] + " " * (j - i - 1) + (text[j] if j < n else ""))
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


class Statement:
    def __init__(self, text, line, children=None):
        self.text, self.line, self.children = text, line, children  # children: a block's statements


BLOCK_HEAD = re.compile(r"^\s*(?:template\s*<.*>\s*)?(?:struct|class|namespace|enum|union|else|do|try|extern)\b|"
                        r"\)\s*(?:const|override|noexcept|final|mutable|\s)*(?:->[^=]*)?$|^\s*$", re.S)


def parse(text):
    """The file as a tree of statements: each block (a function's body, a loop's, a lambda's) is a
    statement whose children are its own statements."""
    root = []
    stack = [root]
    heads = []
    current, start, depth = [], None, 0
    line = 1
    for k, c in enumerate(text):
        if c == "\n":
            line += 1
        if start is None and not c.isspace():
            start = line
        if c in "([":
            depth += 1
        elif c in ")]":
            depth = max(0, depth - 1)
        elif c == "{" and depth == 0:
            head = "".join(current)
            if re.search(r"(?:=|[\w>])\s*$", head) and not BLOCK_HEAD.search(head):
                depth += 1  # brace initialisation, part of the statement
                current.append(c)
                continue
            block = Statement(head.strip(), start or line, [])
            stack[-1].append(block)
            stack.append(block.children)
            heads.append(block)
            current, start = [], None
            continue
        elif c == "{":
            depth += 1
        elif c == "}" and depth > 0:
            depth -= 1
        elif c == "}":
            if "".join(current).strip():
                stack[-1].append(Statement("".join(current).strip(), start))
            current, start = [], None
            if len(stack) > 1:
                stack.pop()
            continue
        elif c == ";" and depth == 0:
            if "".join(current).strip():
                stack[-1].append(Statement("".join(current).strip(), start))
            current, start = [], None
            continue
        current.append(c)
    if "".join(current).strip():
        stack[-1].append(Statement("".join(current).strip(), start))
    return root


def closing(text, at):
    depth = 0
    for k in range(at, len(text)):
        depth += text[k] in "({["
        depth -= text[k] in ")}]"
        if depth == 0:
            return k
    return len(text)


def arguments(text, at):
    """The top-level arguments of the call whose parenthesis is at text[at]."""
    end = closing(text, at)
    inner, parts, depth, last = text[at + 1:end], [], 0, 0
    for k, c in enumerate(inner):
        depth += c in "({["
        depth -= c in ")}]"
        if c == "," and depth == 0:
            parts.append(inner[last:k])
            last = k + 1
    parts.append(inner[last:])
    return [p.strip() for p in parts]


class File:
    def __init__(self, text):
        self.text = text
        # Clock classes the file defines are its own (a hand-driven clock); aliases of a real clock
        # are real.
        self.own_clocks = set(re.findall(r"\b(?:struct|class)\s+(\w+)[^;{]*\{", text))
        self.real_aliases = set(re.findall(r"\busing\s+(\w+)\s*=\s*[\w:]*%s\b" % REAL_CLOCK_TYPES, text))
        self.real_aliases |= set(re.findall(r"\btypedef\s+[\w:]*%s\s+(\w+)\s*;" % REAL_CLOCK_TYPES, text))
        # What each name is given (name = value, name{value}, a parameter's default).
        self.lengths = {}
        for found in re.finditer(r"\b(\w+)\s*(=(?!=)|\{)", text):
            at = found.end() - 1
            if found.group(2) == "{":
                value = text[at + 1:closing(text, at)]
            else:
                _, value = operands(text, at, 1)
            self.lengths.setdefault(found.group(1), []).append(value)

    def reads(self, text):
        """Where text reads the wall clock: (start, end, bare-number unit in seconds or None)."""
        found = []
        for match in re.finditer(r"(?<![\w.>])((?:[\w]+::)*)(\w+)\s*::\s*now\s*\(\s*\)", text):
            kind = match.group(2)
            if re.fullmatch(REAL_CLOCK_TYPES, kind) or kind in self.real_aliases or kind not in self.own_clocks:
                found.append((match.start(), match.end(), None))
        found += [(m.start(), m.end(), 1e-3) for m in TICKS.finditer(text)]
        found += [(m.start(), m.end(), None) for m in OTHER_READS.finditer(text)]
        return found

    def length(self, text, bare_unit=None, seen=()):
        """The shortest length written in text, in seconds, or None. A bare number counts in
        bare_unit; a name given a length in the file counts as that length."""
        best = None
        for match in DURATION.finditer(text):
            value = duration_seconds(match)
            after = re.match(r"\s*\*\s*(\d[\d.]*)", text[match.end():])
            before = re.search(r"(\d[\d.]*)\s*\*\s*$", text[:match.start()])
            value *= float(after.group(1)) if after else 1.0
            value *= float(before.group(1)) if before else 1.0
            best = value if best is None else min(best, value)
        if best is not None:
            return best
        for name in re.findall(r"(?<![\w.>:])([A-Za-z_]\w*)\b(?!\s*\()", text):
            if name in seen or name not in self.lengths:
                continue
            for definition in self.lengths[name]:
                value = self.length(definition, bare_unit, seen + (name,))
                if value is not None:
                    best = value if best is None else min(best, value)
        if best is None and bare_unit is not None:
            product = re.fullmatch(r"\s*(\d[\d']*)\s*(?:[uUlL]*)\s*((?:\*\s*\d[\d']*\s*)*)", text)
            if product:
                # A count written as a product (1500 * 1000).
                best = float(product.group(1).replace("'", "")) * bare_unit
                for factor in re.findall(r"\d[\d']*", product.group(2)):
                    best *= float(factor.replace("'", ""))
            else:
                numbers = [float(n.replace("'", "")) for n in NUMBER.findall(text)]
                if numbers:
                    best = min(numbers) * bare_unit
        return best


def duration_seconds(match):
    groups = match.groupdict()
    if groups.get("n1"):
        return float(groups["n1"].replace("'", "")) * UNITS[groups["unit"]]
    if groups.get("n2"):
        return float(groups["n2"].replace("'", "")) * UNITS[groups["suffix"]]
    return float(groups["n3"]) * UNITS[groups.get("ratio") or ""]


def count_unit(text):
    """The unit a bare number beside a measured time counts in: what the time was cast to, a
    duration<double>'s seconds, SDL's milliseconds, or else a clock difference's nanoseconds."""
    cast = re.search(r"duration_cast\s*<\s*(?:std::)?(?:chrono::)?(%s)\s*>" % CHRONO_UNIT, text)
    if cast:
        return UNITS[cast.group(1)]
    if re.search(r"duration<\s*(?:double|float)\s*>", text):
        return 1.0
    if TICKS.search(text):
        return 1e-3
    return 1e-9


def operands(text, at, width):
    """The two sides of the comparison whose operator is at text[at:at + width]."""
    k, depth = at - 1, 0
    while k >= 0:
        c = text[k]
        if c in ")]}":
            depth += 1
        elif c in "([{":
            if depth == 0:
                break
            depth -= 1
        elif depth == 0 and (c in ",;?!" or text.startswith("&&", k - 1) or text.startswith("||", k - 1)):
            break
        k -= 1
    left = text[k + 1:at]
    k, depth = at + width, 0
    while k < len(text):
        c = text[k]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif depth == 0 and (c in ",;?" or text.startswith("&&", k) or text.startswith("||", k)):
            break
        k += 1
    return left, text[at + width:k]


def comparisons(text):
    """(smaller side, larger side) of each <, <=, >, >= in text, templates and arrows left out."""
    masked = text
    while True:
        unmasked = re.sub(r"(\w)\s*<([^<>()]*)>", lambda m: m.group(1) + " " * (len(m.group(0)) - 1), masked)
        if unmasked == masked:
            break
        masked = unmasked
    found = []
    for match in re.finditer(r"(?<![<>\-=])(<=|>=|<|>)(?![<>=])", masked):
        left, right = operands(masked, match.start(), len(match.group(1)))
        left, right = text[match.start() - len(left):match.start()], text[match.end():match.end() + len(right)]
        found.append((left, right) if match.group(1).startswith("<") else (right, left))
    return found


def differs_after(previous, check):
    """Whether the check asks that a reading made before the sleep differs from the same reading
    made after it (a sleep so that two stamps differ): a held-up machine only widens the gap."""
    if previous is None:
        return False
    given = re.match(r"^(?:[\w:<>,\s*&]*?[\s*&])?(\w+)\s*=(?!=)\s*(.*)$", previous.text, re.S)
    asked = re.match(r"^\s*(?:EXPECT|ASSERT)_NE\s*\(", check.text)
    if not given or not asked:
        return False
    args = [" ".join(a.split()) for a in arguments(check.text, asked.end() - 1)]
    value = " ".join(given.group(2).split())
    return len(args) == 2 and given.group(1) in args and value in args


def check_file(relative, text):
    """(line, what, length, text shown) of each short wall-clock deadline of a file."""
    # A namespace alias of std::chrono reads as std::chrono itself.
    for alias in re.findall(r"\bnamespace\s+(\w+)\s*=\s*(?:::)?std\s*::\s*chrono\s*;", text):
        text = re.sub(r"(?<![\w:])%s\s*::" % alias, "std::chrono::", text)
    source = File(text)
    tree = parse(text)
    findings = []

    def measured(side, timed):
        return bool(source.reads(side)) or any(re.search(r"\b%s\b" % re.escape(n), side) for n in timed)

    def bound(statement, small, large, timed, flipped=False):
        if flipped:
            small, large = large, small
        if not measured(small, timed) or measured(large, timed):
            return None
        unit = count_unit(small) if ".count()" in small or TICKS.search(small) else None
        if C_SECONDS.search(small):
            unit = 1.0
        elif re.search(r"\.tv_nsec\b", small):
            unit = 1e-9
        length = source.length(large, unit)
        if length is None and TICKS.search(small):
            length = source.length(large, 1e-3)
        return length

    def sleep_length(text, match):
        args = arguments(text, text.index("(", match.end() - 1))
        kind = match.group("kind")
        if kind == "sleep_until":
            return source.length(args[0]) if (source.reads(args[0]) or "+" in args[0]) else None
        unit = {"usleep": 1e-6, "SDL_Delay": 1e-3, "sleep": 1.0, "nanosleep": None}.get(kind)
        return source.length(args[0], unit)

    def walk(statements, timed, in_loop):
        timed = set(timed)
        for index, statement in enumerate(statements):
            text = statement.text
            # Names given a reading, or a time made from one, are readings too.
            assigned = re.match(r"^(?:[\w:<>,\s*&]*?[\s*&])?(\w+)\s*(?:=(?!=)|\{)\s*(.*)$", text, re.S)
            if assigned and measured(assigned.group(2), timed):
                timed.add(assigned.group(1))
            # A reading the C library writes through a pointer.
            for written in re.finditer(r"\b(?:clock_gettime|gettimeofday|timespec_get)\s*\(", text):
                for arg in arguments(text, written.end() - 1):
                    target = re.fullmatch(r"&\s*(\w+)", arg)
                    if target:
                        timed.add(target.group(1))
            hit = None
            # A deadline: a reading plus a length.
            for read_start, read_end, unit in source.reads(text) + [
                    (m.start(), m.end(), None) for n in timed for m in re.finditer(r"\b%s\b" % re.escape(n), text)]:
                plus = re.match(r"\s*\+", text[read_end:])
                before = re.search(r"\+\s*$", text[:read_start])
                if before and not plus:
                    # Written the other way round: a length plus a reading.
                    added, _ = operands(text, before.start(), 1)
                    length = source.length(added, unit)
                    if length is not None:
                        hit = hit or ("a deadline from now", length, text[read_start - len(added) - 1:read_end])
                if plus:
                    _, added = operands(text, read_end + plus.end() - 1, 1)
                    length = source.length(added, unit)
                    if length is not None:
                        hit = hit or ("a deadline from now", length,
                                      text[read_start:read_end + plus.end() + len(added)])
            # A wait given a length.
            for match in WAIT.finditer(text):
                args = arguments(text, text.index("(", match.end() - 1))
                if match.group("engine"):
                    length = source.length(args[0], 1.0)
                else:
                    length = source.length(args[1] if len(args) > 1 and match.group("kind") == "wait_for" and
                                           source.length(args[0]) is None else args[0])
                if length is not None:
                    hit = hit or ("a wait", length, text[match.start():match.end()] + ", ".join(args) + ")")
            for match in SYSTEM_WAIT.finditer(text):
                index_, unit = SYSTEM_WAITS[match.group("call")]
                args = arguments(text, match.end() - 1)
                if len(args) <= index_:
                    continue
                timeout = args[index_]
                named = re.fullmatch(r"&\s*(\w+)", timeout)
                if named:
                    # A timeval, timespec or itimerspec: its seconds, as given or set field by field.
                    name = named.group(1)
                    seconds = re.findall(r"\b%s\s*(?:\.\s*\w+\s*)*\.\s*tv_sec\s*=\s*(\d[\d']*)" % name, text) + \
                        re.findall(r"\b%s\s*(?:\.\s*\w+\s*)*\.\s*tv_sec\s*=\s*(\d[\d']*)" % name, source.text)
                    given = re.search(r"\b%s\s*\{\s*(\d[\d']*)\s*," % name, source.text)
                    values = [float(v.replace("'", "")) for v in seconds] + \
                        ([float(given.group(1).replace("'", ""))] if given else [])
                    length = max(values) if values else None
                else:
                    length = source.length(timeout, unit)
                # A negative timeout waits for ever: no deadline.
                if length is not None and not timeout.lstrip().startswith("-") and \
                        not re.fullmatch(r"\s*(?:nullptr|NULL|0)\s*", timeout):
                    hit = hit or ("a wait", length, text[match.start():closing(text, match.end() - 1) + 1])
            # A bound on a measured time: in an assertion's two arguments, or in any comparison
            # (an if whose body fails bounds from the other side).
            for match in re.finditer(r"\b(?:EXPECT|ASSERT)_(LT|LE|GT|GE)\s*\(", text):
                args = arguments(text, match.end() - 1)
                if len(args) >= 2:
                    small, large = (args[0], args[1]) if match.group(1) in ("LT", "LE") else (args[1], args[0])
                    length = bound(statement, small, large, timed)
                    if length is not None:
                        hit = hit or ("a bound on a measured time", length, text[match.start():].split("\n")[0])
            condition = re.match(r"^\s*if\s*\(", text)
            follows = statements[index + 1] if index + 1 < len(statements) else None
            body = text[closing(text, condition.end() - 1) + 1:] if condition else ""
            fails = condition and (FAILS.match(body) or (not body.strip() and statement.children is not None and
                                                           statement.children and FAILS.match(statement.children[0].text)))
            if not re.search(r"\b(?:EXPECT|ASSERT)_(?:LT|LE|GT|GE)\s*\(", text):
                for small, large in comparisons(text):
                    length = bound(statement, small, large, timed, flipped=bool(fails))
                    if length is not None:
                        hit = hit or ("a measured time compared", length, (small + " vs " + large).strip())
            # A sleep and then a check; a loop that sleeps is judged as a poll below.
            loop = LOOP.match(text)
            sleeping = SLEEP.match(text)
            previous = statements[index - 1] if index > 0 else None
            if sleeping and not in_loop and follows is not None and CHECK.match(follows.text) and \
                    not differs_after(previous, follows):
                length = sleep_length(text, sleeping)
                if length is not None:
                    hit = hit or ("a sleep and then a check", length, text)
            # A poll: a counted loop that sleeps and can end early, waiting for something.
            if loop:
                head_end = closing(text, loop.end() - 1)
                head = text[loop.end():head_end]
                # The loop's own statements, not those of a loop inside it.
                inner = text[head_end + 1:] + " " + " ".join(
                    s.text for s in statement.children or [] if not LOOP.match(s.text))
                count = COUNTED.search(head)
                sleep = SLEEP.search(inner)
                # A loop that runs its count whatever happens paces work; one that can end early
                # (a second condition, a break or a return) waits for something.
                polls = re.search(r"&&|\|\|", head) or re.search(r"\b(?:break|return)\b", inner)
                if count and sleep and polls:
                    times = float((count.group("n") or count.group("m")).replace("'", ""))
                    each = sleep_length(inner, sleep)
                    if each is not None:
                        hit = hit or ("a poll of %g sleeps" % times, times * each,
                                      head.strip() + ": " + inner[sleep.start():].split("\n")[0].strip())
            if hit and hit[1] < MINUTE:
                findings.append((statement.line, hit[0], hit[1], hit[2]))
            if statement.children is not None:
                # A sleep in a loop that waits (not one over a range) is the loop's poll.
                waits = (loop and not re.search(r"^[^;]*[^:]:[^:]", text[loop.end():closing(text, loop.end() - 1)])) or \
                    re.match(r"^\s*do\s*$", text)
                walk(statement.children, timed, in_loop or bool(waits))

    walk(tree, set(), False)
    return findings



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
                text = code(source.read())
            for line, what, length, shown in check_file(relative, text):
                shown = " ".join(shown.split())
                held = next((key for key in kept if key[0] == relative and key[1] in shown), None)
                if held:
                    used.add(held)
                    continue
                findings.append("%s:%d: %s of %g s (%s): measure the device's clock or count frames, "
                                "and give a hang minutes" % (relative, line, what, length, shown))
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
