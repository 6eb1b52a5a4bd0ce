#!/usr/bin/env python3
"""Checks that the code keeps the engine's rooms in the order the wiring diagram draws them.

The order is the list of rooms in engine/CMakeLists.txt (lowest first); the blocks of
engine/services/EngineWiring.cpp must come in that order. Then:
  - no file of a room includes a header of a room above it, but for the few kept below;
  - no room's library links a room above it, with the same exceptions;
  - a room's table of joints (<Room>Joints::Get) is called only from that room.
Each finding is one line; the exit status is the number of findings (capped).

    check_layers.py <source folder>
"""

import os
import re
import sys

# Upward dependencies kept on purpose, each with its reason; anything else is a finding.
KEPT_INCLUDES = {
    # A thing to play is an animation or a chore: its type description holds a chore handle and
    # reads the chore's length, and it is an animated value type registered with all the others.
    ("engine/animation/AnimOrChore.cpp", "chore/Chore.h"),
}
KEPT_LINKS = {("animation", "chore")}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
JOINT_CALL = re.compile(r"\b([A-Z][A-Za-z]*)Joints::Get\(\)")
SOURCE_SUFFIXES = (".cpp", ".h", ".inl")


def rooms_in_order(root):
    text = open(os.path.join(root, "engine", "CMakeLists.txt")).read()
    listed = re.search(r"set\(ZARN_SUBSYSTEMS([^)]*)\)", text)
    if not listed:
        sys.exit("engine/CMakeLists.txt lists no ZARN_SUBSYSTEMS")
    return [room for room in listed.group(1).split() if room != "services"]


def sources(root, room):
    folder = os.path.join(root, "engine", room)
    for dirpath, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(dirpath, name)


def check(root):
    findings = []
    rooms = rooms_in_order(root)
    rank = {room: i for i, room in enumerate(rooms)}

    wiring = open(os.path.join(root, "engine", "services", "EngineWiring.cpp")).read()
    drawn = re.findall(r"// ---- ([a-z]+) ----", wiring)
    if [r for r in drawn if r in rank] != sorted((r for r in drawn if r in rank), key=rank.get):
        findings.append("EngineWiring.cpp draws the rooms as %s, not in the order %s" % (drawn, rooms))
    for room in drawn:
        if room not in rank:
            findings.append("EngineWiring.cpp draws a room engine/CMakeLists.txt does not list: " + room)

    for room in rooms:
        for path in sources(root, room):
            relative = os.path.relpath(path, root)
            for number, line in enumerate(open(path, errors="replace"), 1):
                included = INCLUDE.match(line)
                if included:
                    target = included.group(1).split("/")[0]
                    if target in rank and rank[target] > rank[room] and \
                            (relative, included.group(1)) not in KEPT_INCLUDES:
                        findings.append("%s:%d: %s includes %s, a room above it" %
                                        (relative, number, room, included.group(1)))
                for table in JOINT_CALL.findall(line):
                    owner = table.lower()
                    if owner in rank and owner != room:
                        findings.append("%s:%d: %s calls %sJoints, the table of %s" %
                                        (relative, number, room, table, owner))

        cmake = os.path.join(root, "engine", room, "CMakeLists.txt")
        if os.path.exists(cmake):
            for linked in re.findall(r"\bzarn_([a-z]+)\b", open(cmake).read()):
                if linked in rank and rank[linked] > rank[room] and (room, linked) not in KEPT_LINKS:
                    findings.append("engine/%s/CMakeLists.txt: %s links %s, a room above it" %
                                    (room, room, linked))

    # Each exception must still be needed, so that the list shrinks as the code does.
    for path, header in KEPT_INCLUDES:
        full = os.path.join(root, path)
        if not os.path.exists(full) or not any(
                (m := INCLUDE.match(l)) and m.group(1) == header for l in open(full, errors="replace")):
            findings.append("kept include %s -> %s is gone: take it off the list" % (path, header))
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
