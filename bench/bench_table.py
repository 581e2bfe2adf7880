#!/usr/bin/python3
"""Reads the key=value lines that scripts/bench.sh collected and prints its tables.

    bench_table.py RESULTS_FILE WARMUP_FRAMES TIMED_FRAMES REPEATS

Each line of RESULTS_FILE is `tag key=value ...`: the tag names the run
(ours, ours8, ours16, pygame, ours_hit, pygame_hit, ours_check,
pygame_check, pygame_mask, bandwidth), the fields are those the programs print;
bandwidth's are the median turn's memcpy rate and the median of the turns'
ratios of our frame to the bound.
"""

import sys
from collections import defaultdict


def read(path):
    runs = defaultdict(dict)
    bandwidth = {}
    with open(path) as lines:
        for line in lines:
            tag, *fields = line.split()
            values = dict(field.split("=", 1) for field in fields)
            if tag == "bandwidth":
                bandwidth[int(values["count"])] = values
            else:
                runs[int(values["count"])][tag] = values
    return runs, bandwidth


def ms(run, tag):
    return float(run[tag]["median_ms"]) if tag in run else float("nan")


def check_ms(run, tag):
    return float(run[tag]["check_ms"]) if tag in run else float("nan")


def main():
    runs, bandwidth = read(sys.argv[1])
    print("Swarm scene, median ms/frame (%s warm-up frames, %s timed; the lowest median of %s runs,"
          " the two engines' runs taking turns), windows compared pixel for pixel"
          % (sys.argv[2], sys.argv[3], sys.argv[4]))
    print()
    print("ours/bound: the median over the turns of each turn's frame against the bound measured on"
          " the same processor just after it; the bound column is that of the median turn, so"
          " ours/bound is not the quotient of the two columns (ours is the best turn)")
    print()
    print("| N | ours | pygame LayeredDirty | ours/pygame | bandwidth bound (median turn) "
          "| ours/bound (median of the turns) | ours depth 16 | ours depth 8 |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|")
    for count in sorted(runs):
        run = runs[count]
        ours, pygame = ms(run, "ours"), ms(run, "pygame")
        # The bound: the frame's bytes (bench/frame_bytes.h) at the memcpy
        # rate for blocks of that size, measured in each turn on the turn's
        # processor after our run; ours/bound is the median of the turns'
        # ratios, the bound that of the median turn.
        frame_bytes = float(run["ours"]["frame_bytes"])
        bound = frame_bytes / (float(bandwidth[count]["memcpy_gbps"]) * 1e9) * 1e3
        print("| %d | %.3f | %.3f | %.2f | %.3f | %.2f | %.3f | %.3f |"
              % (count, ours, pygame, ours / pygame, bound, float(bandwidth[count]["ratio"]),
                 ms(run, "ours16"), ms(run, "ours8")))
    print()
    print("With every pair tested for pixel collisions after every step, median ms/frame, and the"
          " check alone, timed inside each frame (median)")
    print()
    print("| N | ours | pygame collidelistall + Mask.overlap | ours/pygame "
          "| our check alone | pygame's check alone | checks | pygame collide_mask | events (both) |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for count in sorted(runs):
        run = runs[count]
        ours, pygame = ms(run, "ours_hit"), ms(run, "pygame_hit")
        # The check's own time, measured around it inside every frame (the
        # median of the frames), not a difference of two frames' medians.
        ours_check = check_ms(run, "ours_check")
        pygame_check = check_ms(run, "pygame_check")
        events = run["ours_hit"]["collision_events"]
        if run["pygame_hit"]["collision_events"] != events:
            events += " / pygame " + run["pygame_hit"]["collision_events"]
        print("| %d | %.3f | %.3f | %.2f | %.4f | %.4f | %.2f | %.3f | %s |"
              % (count, ours, pygame, ours / pygame, ours_check, pygame_check,
                 ours_check / pygame_check if pygame_check > 0 else float("nan"),
                 ms(run, "pygame_mask"), events))


if __name__ == "__main__":
    main()
