#!/usr/bin/env python3
"""What a sound card played of a chirp (a sine whose frequency rises steadily), read from a raw
16-bit stereo 44.1 kHz file such as SDL's disk driver writes.

usage: heard_chirp.py <raw file> <start Hz> <rise Hz per second>

Prints one line of name=value pairs:
  lost     seconds of the chirp never heard: how far it moved on from the first window heard to the
           last, less the time sound was heard in between (a jump forward adds to it, one back
           takes from it)
  back     how often what is heard went back by more than 50 ms
  pauses   silences of 0.1 s or more between the first and the last window heard
  first, last   where in the chirp the first and the last window heard were from
  jumps    each jump forward or back of more than 50 ms, as file second:size
"""

import array
import math
import sys

RATE = 44100
WINDOW = 882  # 20 ms
QUIET = 64  # a sample this small is silence
SILENT_RUN = 441  # 10 ms of quiet samples is silence, which the chirp never has


def main():
    path, start, rise = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    left = samples[0::2]
    frames = len(left)

    # Where the chirp was in each window, by the span of its rising zero crossings; None where it
    # is not clearly heard (quiet, fading, or across a jump).
    full = max((abs(s) for s in left), default=0)
    times = []
    for begin in range(0, frames - WINDOW + 1, WINDOW):
        first = last = None
        cycles = -1
        power = 0.0
        previous = left[begin]
        for i in range(begin + 1, begin + WINDOW):
            b = left[i]
            power += b * b
            if previous <= 0 < b:
                at = i - 1 + previous / (previous - b)
                if first is None:
                    first = at
                last = at
                cycles += 1
            previous = b
        loud = full > 0 and math.sqrt(power / WINDOW) > 0.5 * full / math.sqrt(2.0)
        if loud and cycles >= 3 and last > first:
            times.append((cycles * RATE / (last - first) - start) / rise)
        else:
            times.append(None)

    heard = [i for i, t in enumerate(times) if t is not None]
    if not heard:
        print("lost=nan back=0 pauses=0 first=nan last=nan jumps=")
        return
    a, z = heard[0], heard[-1]

    # The samples heard between the middles of the first and the last window: all less the runs
    # of silence.
    lo, hi = a * WINDOW + WINDOW // 2, z * WINDOW + WINDOW // 2
    silent = 0
    pauses = 0
    run = 0
    for i in range(lo, hi):
        if -QUIET <= left[i] <= QUIET and -QUIET <= samples[2 * i + 1] <= QUIET:
            run += 1
            continue
        if run >= SILENT_RUN:
            silent += run
            if run >= 0.1 * RATE:
                pauses += 1
        run = 0
    heard_seconds = (hi - lo - silent) / RATE
    lost = (times[z] - times[a]) - heard_seconds

    # Jumps: a window whose place differs from the last one heard by more than the sound heard in
    # between, confirmed by the window after it.
    back = 0
    jumps = []
    previous = a
    for i in heard[1:]:
        if i + 1 < len(times) and times[i + 1] is not None and abs(times[i + 1] - times[i] - 0.02) < 0.03:
            gap_start, gap_end = previous * WINDOW + WINDOW // 2, i * WINDOW + WINDOW // 2
            quiet = 0
            run = 0
            for k in range(gap_start, gap_end):
                if -QUIET <= left[k] <= QUIET:
                    run += 1
                    continue
                if run >= SILENT_RUN:
                    quiet += run
                run = 0
            if run >= SILENT_RUN:
                quiet += run
            step = times[i] - times[previous] - (gap_end - gap_start - quiet) / RATE
            if abs(step) > 0.05:
                jumps.append("%.2f:%+.2f" % (i * WINDOW / RATE, step))
                if step < 0:
                    back += 1
            previous = i
    print("lost=%.3f back=%d pauses=%d first=%.2f last=%.2f jumps=%s"
          % (lost, back, pauses, times[a], times[z], ",".join(jumps)))


if __name__ == "__main__":
    main()
