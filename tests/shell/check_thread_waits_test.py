#!/usr/bin/env python3
"""The thread-wait check on tiny trees: the waits it must find, list and refuse, and what it must
leave alone."""

import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_thread_waits.py")

# (name, text of engine/x/Case.cpp, table, lines expected that name a finding)
CASES = [
    ("a join nobody listed",
     "void Worker::End() { mThread.join(); }",
     "WAITS = {}\nUNBOUNDED = set()", ["Worker::End waits (join, 1x) and is not listed"]),
    ("a timed wait inside a lambda, found for its function",
     "void Queue::Finish() { auto f = [&] { mChanged.wait_for(lock, t, done); }; f(); }",
     "WAITS = {}\nUNBOUNDED = set()", ["Queue::Finish waits (wait, 1x)"]),
    ("a fence, a sleep and a closed audio device",
     "void Frame() { glClientWaitSync(f, 0, 1); }\nvoid Pace() { os::SleepMs(3); }\n"
     "void Close() { SDL_CloseAudioDevice(d); }",
     "WAITS = {}\nUNBOUNDED = set()", ["Frame waits (fence", "Pace waits (sleep", "Close waits (device"]),
    ("a future",
     "void Ask() { std::future<int> answer = Start(); }",
     "WAITS = {}\nUNBOUNDED = set()", ["Ask waits (future"]),
    ("a listed wait that is gone",
     "void Worker::End() { Stop(); }",
     "WAITS = {('engine/x/Case.cpp', 'Worker::End', 'join'): (GAME, 'at once')}\nUNBOUNDED = set()",
     ["Worker::End is listed as waiting (join) but does not"]),
    ("a game-thread wait listed without a bound",
     "void Worker::End() { mThread.join(); }",
     "WAITS = {('engine/x/Case.cpp', 'Worker::End', 'join'): (GAME, None)}\nUNBOUNDED = set()",
     ["makes the game thread wait (join) without a bound"]),
    ("an unbounded one that has since been bounded",
     "void Worker::End() { mThread.join(); }",
     "WAITS = {('engine/x/Case.cpp', 'Worker::End', 'join'): (GAME, '2 s')}\n"
     "UNBOUNDED = {('engine/x/Case.cpp', 'Worker::End', 'join')}",
     ["is listed in UNBOUNDED but its wait (join) is bounded or gone"]),
    # Left alone.
    ("a listed wait with its bound",
     "void Worker::End() { mThread.join(); }",
     "WAITS = {('engine/x/Case.cpp', 'Worker::End', 'join'): (GAME, 'joined once ended')}\n"
     "UNBOUNDED = set()", []),
    ("a thread's own idle wait without a bound",
     "void Worker::Run() { mWake.wait(lock, ready); }",
     "WAITS = {('engine/x/Case.cpp', 'Worker::Run', 'wait'): ('the worker', None)}\nUNBOUNDED = set()", []),
    ("an unbounded game-thread wait that is named as such",
     "void Output::Close() { SDL_CloseAudioDevice(d); }",
     "WAITS = {('engine/x/Case.cpp', 'Output::Close', 'device'): (GAME, None)}\n"
     "UNBOUNDED = {('engine/x/Case.cpp', 'Output::Close', 'device')}", []),
    ("a wait in a comment or a string, and a get that is no future's",
     "// mThread.join();\nvoid Say() { Print(\"wait(\"); int* p = mOwned.get(); }",
     "WAITS = {}\nUNBOUNDED = set()", []),
]


def run(case_text, table):
    with tempfile.TemporaryDirectory() as root:
        for folder in ("engine/x", "platform", "apps"):
            os.makedirs(os.path.join(root, folder))
        with open(os.path.join(root, "engine/x/Case.cpp"), "w") as f:
            f.write(case_text + "\n")
        table_path = os.path.join(root, "table.py")
        with open(table_path, "w") as f:
            f.write(table + "\n")
        result = subprocess.run([sys.executable, CHECK, root, "--table", table_path], capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


def main():
    failures = 0
    for name, text, table, expected in CASES:
        status, output = run(text, table)
        findings = [line for line in output.splitlines() if line.startswith("engine/")]
        ok = status == len(expected) and len(findings) == len(expected) and all(
            any(want in line for line in findings) for want in expected)
        if not ok:
            failures += 1
            print(f"FAIL {name}: status {status}, expected {expected}\n{output}")
    print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
