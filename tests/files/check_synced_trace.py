#!/usr/bin/env python3
"""Reads the traces strace -ff -y wrote of a run (one file per process or thread) and checks that
every rename, link and new folder below a folder is on the device as a power cut would find it: a
file renamed into place was synced before the rename (by itself, or by a sync of the whole file
system it lies on, which holds every file written before it), the folder it went into was synced after,
and the folder a new folder was made in was synced after that. One line per finding; the exit
status is the number of findings (capped).

    check_synced_trace.py <folder the checks keep to> <trace file>...
"""

import os
import re
import sys

FD = r'(-?\d+)<([^>]*)>'
STRING = r'"((?:[^"\\]|\\.)*)"'
CALL = re.compile(r'^(\w+)\((.*)\)\s+= (-?\d+)')


def unquote(text):
    return bytes(text, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8", "replace")


def events(path):
    """(index, call, arguments) of each successful call in one trace file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        for index, line in enumerate(f):
            match = CALL.match(line.strip())
            if match and match.group(3) == "0":
                yield index, match.group(1), match.group(2)


def parse(call, args):
    """What a call did: ('sync', path), ('put', source, folder) or ('made', folder); None else."""
    if call in ("fsync", "fdatasync"):
        m = re.match(FD, args)
        return ("sync", m.group(2)) if m else None
    if call == "syncfs":
        m = re.match(FD, args)
        return ("syncall", m.group(2)) if m else None
    if call in ("renameat", "renameat2", "linkat"):
        m = re.match(FD + r', ' + STRING + r', ' + FD + r', ' + STRING, args)
        if not m:
            return None
        source = os.path.join(m.group(2), unquote(m.group(3)))
        target_folder = os.path.dirname(os.path.join(m.group(5), unquote(m.group(6))))
        return ("put", source, target_folder)
    if call in ("rename", "link"):
        m = re.match(STRING + r', ' + STRING, args)
        return ("put", unquote(m.group(1)), os.path.dirname(unquote(m.group(2)))) if m else None
    if call == "mkdirat":
        m = re.match(FD + r', ' + STRING, args)
        return ("made", os.path.dirname(os.path.join(m.group(2), unquote(m.group(3))))) if m else None
    if call == "mkdir":
        m = re.match(STRING, args)
        return ("made", os.path.dirname(unquote(m.group(1)))) if m else None
    return None


def check(root, paths):
    findings = []
    checked = 0
    for path in paths:
        done = [(i, parse(call, args)) for i, call, args in events(path)]
        done = [(i, what) for i, what in done if what]
        for n, (i, what) in enumerate(done):
            if what[0] in ("sync", "syncall") or not what[1].startswith(root):
                continue
            checked += 1
            after = [w[1] for _, w in done[n + 1:] if w[0] == "sync"]
            if what[0] == "put":
                before = [w[1] for _, w in done[:n] if w[0] == "sync"]
                # The run keeps to one file system below root: a sync of it there holds the file.
                whole = any(w[0] == "syncall" and w[1].startswith(root) for _, w in done[:n])
                if what[1] not in before and not whole and not os.path.isdir(what[1]):
                    findings.append(f"{path}:{i + 1}: {what[1]} was renamed into place before it was synced")
                if what[2] not in after:
                    findings.append(f"{path}:{i + 1}: {what[2]} was not synced after a file was put in it")
            elif what[1] not in after:
                findings.append(f"{path}:{i + 1}: {what[1]} was not synced after a folder was made in it")
    return findings, checked


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    findings, checked = check(argv[1], argv[2:])
    for finding in findings:
        print(finding)
    print(f"{len(findings)} finding(s) in {checked} rename(s), link(s) and folder(s) made")
    if checked == 0:
        print("nothing was renamed or made: the run did not do what the check is for")
        return 1
    return min(len(findings), 100)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
