#!/usr/bin/env python3
"""Lists every place in the engine, the platform layer and the program that waits for another
thread or for the device: a thread joined, a condition or future waited on, a GPU fence waited for,
a sleep, the audio device closed or locked. Each such place must be named in WAITS below with the
thread that waits there and the most it waits, so that a new one is seen and thought about, and a
listed one that is gone is taken off. A wait on the game thread without a bound must also be named
in UNBOUNDED, and a listed one that has since been bounded must leave it. Each finding is one line;
the exit status is the number of findings (capped). Without findings the table is printed.

    check_thread_waits.py <source folder> [--table FILE]

(--table reads WAITS and UNBOUNDED from a Python file instead, for the check's own tests.)

The places are found by function: the waits of each kind inside a function's body (its lambdas
included) are one entry. Locks shared with other threads are not looked for here; the ones that
may hold the game thread are named in docs/architecture.md, "Work beside the frame".
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_empty_steps import definitions  # noqa: E402

SOURCES = ("engine", "platform", "apps")

KINDS = {
    "join": re.compile(r"(?:\.|->)join\s*\(\s*\)|\bpthread_join\b|\bSDL_WaitThread\b"),
    "wait": re.compile(r"(?:\.|->)wait(?:_for|_until)?\s*\("),
    "fence": re.compile(r"\bglClientWaitSync\b|\bglFinish\b|\bglWaitSync\b"),
    "future": re.compile(r"\bstd::(?:future|shared_future|async|promise|packaged_task)\b"),
    "sleep": re.compile(r"\bsleep_for\b|\bsleep_until\b|\busleep\b|\bnanosleep\b|\bSDL_Delay\b|\bSleepMs\s*\("),
    "device": re.compile(r"\bSDL_CloseAudioDevice\b|\bSDL_LockAudioDevice\b|\bSDL_WaitEvent(?:Timeout)?\b"),
}

GAME = "game thread"

# (file, function, kind) -> (the thread that waits there, the most it waits). A bound of None is
# a wait without one.
WAITS = {
    # The engine.
    ("engine/app/movies/LetGoMovies.cpp", "LetGoMovies::~LetGoMovies", "join"):
        (GAME, "none needed: joined only after CloseAll found every movie ended, when the thread waits "
               "on its empty queue"),
    ("engine/app/movies/LetGoMovies.cpp", "LetGoMovies::Run", "wait"):
        ("the let-go thread", "its queue, for good while nothing is let go"),
    ("engine/app/movies/LetGoMovies.cpp", "LetGoMovies::CloseAll", "wait"):
        (GAME, "5 s (kCloseWait), and the shut-down's one deadline; past it the list and the file system "
               "are kept to the program's end"),
    ("engine/app/window/RenderDeviceConnection.cpp", "RenderDeviceConnection::PresentAndPace", "sleep"):
        (GAME, "the rest of a frame's interval, to pace the frames"),
    ("engine/shell/CommandBuilder.cpp", "GameEngine::RunWithCommand", "join"):
        ("the program's first thread", "none needed: a command that wants a thread of its own runs the "
                                       "whole game there; the first thread only waits for it to end"),
    ("engine/render/textures/TextureConvertQueue.cpp", "TextureConvertQueue::ThreadMain", "wait"):
        ("the conversion thread", "its queue, for good while nothing is asked"),
    ("engine/render/textures/TextureConvertQueue.cpp", "TextureConvertQueue::Finish", "wait"):
        (GAME, "a lookup: a frame's budget (kLookupSeconds, 20 ms); the end of a run: 0.25 s and the "
               "shut-down's one deadline; the caller's otherwise"),
    ("engine/render/textures/TextureConvertQueue.cpp", "TextureConvertQueue::Drop", "wait"):
        (GAME, "a write under way: 5 s and the shut-down's one deadline (a drop stops a conversion "
               "under way rather than wait for it)"),
    ("engine/render/textures/TextureConvertQueue.cpp", "TextureConvertQueue::Shutdown", "wait"):
        (GAME, "the caller's deadline and the shut-down's one deadline; the thread is let go past it"),
    ("engine/render/textures/TextureConvertQueue.cpp", "TextureConvertQueue::Shutdown", "join"):
        (GAME, "none needed: joined only once the thread said it ended"),
    ("engine/script/ScriptInterrupt.cpp", "ScriptInterrupt::RunWatch", "wait"):
        ("the script watch's thread", "a quarter of the stuck time, then it looks again"),
    ("engine/script/ScriptInterrupt.cpp", "ScriptInterrupt::StopWatch", "join"):
        (GAME, "none needed: the watch only waits on its condition, which the stop ends at once"),
    ("engine/script/ScriptInterrupt.cpp", "ScriptInterrupt::Budget::Budget", "wait"):
        ("a script budget's timer thread", "the budget"),
    ("engine/script/ScriptInterrupt.cpp", "ScriptInterrupt::Budget::~Budget", "join"):
        (GAME, "none needed: the timer only waits on its condition, which the end of the budget ends "
               "at once"),
    # The platform layer.
    ("platform/audio/CaptureAudioOutput.cpp", "audio::CaptureAudioOutput::Stop", "join"):
        (GAME, "none needed: joined only once the mix said it ended; a mix standing still is kept, not "
               "joined"),
    ("platform/audio/CaptureAudioOutput.cpp", "audio::CaptureAudioOutput::Stop", "wait"):
        (GAME, "the capture's deadline, then its mix deadline (a capture of the mix only)"),
    ("platform/audio/CaptureAudioOutput.cpp", "audio::CaptureAudioOutput::Advance", "wait"):
        (GAME, "the capture's deadline (a capture of the mix only)"),
    ("platform/audio/CaptureAudioOutput.cpp", "audio::CaptureAudioOutput::Run", "wait"):
        ("the capture's mix thread", "the next frames to mix, for good while none are asked"),
    ("platform/audio/CaptureAudioOutput.cpp", "audio::CaptureAudioOutput::Run", "sleep"):
        ("the capture's mix thread", "1 ms, to pace the mix"),
    ("platform/audio/DeviceCloser.cpp", "audio::DeviceCloser::Close", "device"):
        ("a closing thread of its own, never joined", "none: SDL's close waits for its audio thread, "
         "which a mix standing still holds; nobody waits for this thread but WaitAll's deadline"),
    ("platform/audio/DeviceCloser.cpp", "audio::DeviceCloser::WaitAll", "wait"):
        (GAME, "the caller's deadline: 2 s at a stop (kCloseSeconds), shared with the shut-down's"),
    ("platform/audio/SdlAudioOutput.cpp", "audio::SdlAudioOutput::Pull", "sleep"):
        ("SDL's audio thread", "1 ms a look, only while a test holds the pull still"),
    ("platform/audio/SdlAudioOutput.cpp", "audio::SdlAudioOutput::Drain", "sleep"):
        (GAME, "250 ms for the device to pull what is left, then its buffer's time, at shut-down; both "
               "within the shut-down's one deadline"),
    ("platform/gfx/GlDevice.cpp", "gfx::GlDevice::FinishFrame", "fence"):
        (GAME, "2 s for the frame before to be drawn (headless frames), said once, and a quit's or "
               "shut-down's one deadline"),
    ("platform/gfx/GlStorageThread.cpp", "gfx::GlStorageRequest::Take", "fence"):
        (GAME, "none: the fence is only polled"),
    ("platform/gfx/GlStorageThread.cpp", "gfx::GlStorageWorker::Run", "wait"):
        ("the device's storage thread", "its requests, for good while none are made"),
    ("platform/gfx/GlStorageThread.cpp", "gfx::GlStorageThread::~GlStorageThread", "wait"):
        (GAME, "2 s and the shut-down's one deadline; the thread is let go past it"),
    ("platform/gfx/GlStorageThread.cpp", "gfx::GlStorageThread::~GlStorageThread", "join"):
        (GAME, "none needed: joined only once the thread said it ended"),
    ("platform/movie/MovieDecodeThreads.cpp", "movie::MovieDecodeThreads::~MovieDecodeThreads", "join"):
        ("the let-go thread (the caller's in tools and tests without an engine)",
         "none: a read that never returns holds it; the game thread waits for the let-go thread with "
         "LetGoMovies::CloseAll's deadline"),
    ("platform/movie/MovieDecodeThreads.cpp", "movie::MovieDecodeThreads::Start", "join"):
        ("the opening thread", "none needed: the reading thread was told to stop as it started"),
    ("platform/movie/MovieDecodeThreads.cpp", "movie::MovieDecodeThreads::WaitFor", "wait"):
        ("the opening thread, and the caller of a movie's frame",
         "the caller's: 20 ms a look and the picture wait (5 s) in all when a movie opens; the picture "
         "wait in a frame, which a game's frame sets to 0"),
    ("platform/movie/MovieDecodeThreads.cpp", "movie::MovieDecodeThreads::CatchUp", "wait"):
        ("a caller that makes its own time pass (tools, tests)", "5 s (kDecodingWait)"),
    ("platform/movie/MovieDecodeThreads.cpp", "movie::MovieDecodeThreads::WaitForReadsToEnd", "wait"):
        (GAME, "1 s (kReadEndWait), when a movie is found damaged in a frame"),
    ("platform/movie/MovieDecodeThreads.cpp", "movie::MovieDecodeThreads::ReadLoop", "wait"):
        ("a movie's reading thread", "the next request, or 50 ms while it feeds a sound sink"),
    ("platform/movie/MovieDecodeThreads.cpp", "movie::MovieDecodeThreads::PictureLoop", "wait"):
        ("a movie's picture thread", "the next packet or room for a picture"),
    ("platform/movie/MovieOpening.cpp", "movie::MovieOpening::~MovieOpening", "join"):
        ("the let-go thread (the game thread's only once the open is done)",
         "the open's first-picture wait (5 s) after its reads are cancelled; a read that never returns "
         "holds it"),
    ("platform/movie/MovieOpening.cpp", "movie::MovieOpening::Wait", "wait"):
        ("a caller that makes its own time pass (tools, tests)", "10 s (the player's open wait)"),
    ("platform/os/Clock.cpp", "os::SleepMs", "sleep"):
        ("its caller", "what the caller asks (the frame's pacing)"),
    ("platform/os/QuitSignals.cpp", "os::SleepUnlessQuit", "sleep"):
        ("its caller (the game thread's splash screens at start-up)",
         "what the caller asks, in 10 ms slices; a quit ends it within one"),
    ("platform/os/Registry.cpp", "os::WriteLock::WriteLock", "sleep"):
        (GAME, "2 s in 10 ms tries for another program's lock on a settings file"),
    ("platform/window/MessagePump.cpp", "platform::MessagePump::Wait", "device"):
        (GAME, "the caller's: 100 ms a look while the window is inactive, then the quit and the frame "
               "are looked at"),
}

# Waits of the game thread without a bound, each with its reason: none now. The sound output's
# close, which waits for SDL's audio thread, runs on a closing thread of its own.
UNBOUNDED = set()


def find_waits(root):
    """(file, function, kind) -> how many such waits the function holds."""
    found = {}
    for top in SOURCES:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                for qualified, body, *_ in definitions(path, rel):
                    for kind, pattern in KINDS.items():
                        count = len(pattern.findall(body))
                        if count:
                            key = (rel, qualified, kind)
                            found[key] = found.get(key, 0) + count
    return found


def main():
    global WAITS, UNBOUNDED
    root = sys.argv[1]
    options = dict(zip(sys.argv[2::2], sys.argv[3::2]))
    if "--table" in options:
        table = {}
        with open(options["--table"], encoding="utf-8") as f:
            exec(f.read(), {"GAME": GAME}, table)
        WAITS, UNBOUNDED = table["WAITS"], table["UNBOUNDED"]
    found = find_waits(root)
    findings = []
    for key in sorted(found):
        rel, function, kind = key
        if key not in WAITS:
            findings.append(f"{rel}: {function} waits ({kind}, {found[key]}x) and is not listed: say in WAITS "
                            "which thread waits there and for how long at most")
    for key in sorted(WAITS):
        rel, function, kind = key
        thread, bound = WAITS[key]
        if key not in found:
            findings.append(f"{rel}: {function} is listed as waiting ({kind}) but does not: take it off")
            continue
        if thread == GAME and bound is None and key not in UNBOUNDED:
            findings.append(f"{rel}: {function} makes the game thread wait ({kind}) without a bound: bound it")
    for key in sorted(UNBOUNDED):
        rel, function, kind = key
        if WAITS.get(key, (None, "gone"))[1] is not None or key not in found:
            findings.append(f"{rel}: {function} is listed in UNBOUNDED but its wait ({kind}) is bounded or "
                            "gone: take it off")
    for finding in findings:
        print(finding)
    if not findings:
        for key in sorted(WAITS, key=lambda k: (WAITS[k][0] != GAME, k)):
            rel, function, kind = key
            thread, bound = WAITS[key]
            print(f"{function} ({rel}, {kind}): {thread}: {'NO BOUND' if bound is None else bound}")
    return min(len(findings), 100)


if __name__ == "__main__":
    sys.exit(main())
