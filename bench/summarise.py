#!/usr/bin/env python3
"""Tables from the drivers' raw samples: each figure's medians, the ratio of
program to floor with its 95 % interval, and a verdict against the goal.

  summarise.py window RAW.tsv [--title TEXT]    the X driver's samples
  summarise.py wayland RAW.tsv [--title TEXT]   startup.py's samples
  summarise.py core RAW.tsv...                  the core draw's repetitions, a row a file

The interval is a percentile bootstrap of the ratio of medians: both sides
resampled on their own, 2000 times. A goal is "met" when the interval's upper
end is within it, "missed" when its lower end is past it, and "not shown"
when the interval straddles it. Nothing here fails: the exit status is 0.
"""
import argparse
import random
import statistics
import sys

RESAMPLES = 2000


def median(v):
    return statistics.median(v) if v else float("nan")


def iqr_percent(v):
    if len(v) < 4:
        return float("nan")
    q = statistics.quantiles(v, n=4, method="inclusive")
    return 100.0 * (q[2] - q[0]) / median(v)


def interval(stat, samples, seed=1):
    """95 % percentile interval of stat over bootstrap resamples of each list."""
    rng = random.Random(seed)
    values = []
    for _ in range(RESAMPLES):
        values.append(stat(*[rng.choices(s, k=len(s)) for s in samples]))
    values.sort()
    return values[int(0.025 * RESAMPLES)], values[int(0.975 * RESAMPLES) - 1]


def verdict(low, high, limit, below=False):
    """below: the goal is 'under limit' (strictly), else 'at most limit'."""
    if high < limit or (not below and high == limit):
        return "met"
    if low > limit or (below and low == limit):
        return "missed"
    return "not shown"


def read_raw(path):
    """{(name, kind, key): [values]} from lines 'name round kind key value key value ...'."""
    data = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 5:
                continue
            name, _round, kind = parts[0], parts[1], parts[2]
            for key, value in zip(parts[3::2], parts[4::2]):
                try:
                    data.setdefault((name, kind, key), []).append(float(value))
                except ValueError:
                    pass
    return data


HEADER = (f"{'median of':<34} {'program':>10} {'floor':>10} {'ratio':>7} {'95% interval':>15}  "
          f"{'unit':<4} {'IQR p':>6} {'IQR f':>6}  goal")


def ratio_row(what, unit, p, f, goal=None, scale=1.0):
    """goal: None (context) or the ratio's upper limit."""
    p = [x * scale for x in p if x >= 0]
    f = [x * scale for x in f if x >= 0]
    if len(p) < 2 or len(f) < 2:
        print(f"{what:<34} (no samples)")
        return
    mp, mf = median(p), median(f)
    low, high = interval(lambda a, b: median(a) / median(b), [p, f])
    text = "(context)"
    if goal is not None:
        text = f"ratio <= {goal:.2f}: {verdict(low, high, goal)}"
    print(f"{what:<34} {mp:10.2f} {mf:10.2f} {mp / mf:7.3f} {f'{low:.3f}-{high:.3f}':>15}  "
          f"{unit:<4} {iqr_percent(p):5.1f}% {iqr_percent(f):5.1f}%  {text}")


def absolute_row(what, unit, p, f, limit):
    p = [x for x in p if x >= 0]
    f = [x for x in f if x >= 0]
    if len(p) < 2 or len(f) < 2:
        print(f"{what:<34} (no samples)")
        return
    mp, mf = median(p), median(f)
    low, high = interval(median, [p])
    print(f"{what:<34} {mp:10.2f} {mf:10.2f} {mp / mf:7.3f} {f'({low:.2f}-{high:.2f})':>15}  "
          f"{unit:<4} {iqr_percent(p):5.1f}% {iqr_percent(f):5.1f}%  program < {limit} {unit}: "
          f"{verdict(low, high, limit, below=True)}")


def load_line(d):
    loads = d.get(("machine", "load", "loadavg1"), [])
    busy = d.get(("machine", "load", "busy_pct"), [])
    if loads:
        print(f"machine load during the run: 1-minute load average {min(loads):.1f} to {max(loads):.1f} "
              f"(median {median(loads):.1f}); all CPUs busy {median(busy):.0f}% (median of "
              f"{len(busy)} readings, {min(busy):.0f} to {max(busy):.0f}%), this run's own work included")


def peer_rows(d, rows):
    """The other programs measured beside the program and the floor (the
    peers), each against the floor, a row per (what, unit, kind, key);
    returns their names."""
    peers = sorted({name for (name, kind, _k) in d if kind == "startup" and name not in ("program", "floor")})
    if peers:
        print("peers, against the floor (ratio = peer / floor):")
        for name in peers:
            for what, unit, kind, key in rows:
                ratio_row(f"{name}: {what}", unit, d.get((name, kind, key), []), d.get(("floor", kind, key), []))
    return peers


def window(d, peers_only=False):
    get = lambda name, kind, key: d.get((name, kind, key), [])
    print(HEADER)
    ratio_row("launch to window mapped", "ms", get("program", "startup", "map_ms"),
              get("floor", "startup", "map_ms"), 1.05)
    ratio_row("launch to first paint", "ms", get("program", "startup", "first_paint_ms"),
              get("floor", "startup", "first_paint_ms"))
    ratio_row("CPU time to window mapped", "ms", get("program", "startup", "cpu_to_map_ms"),
              get("floor", "startup", "cpu_to_map_ms"))
    ratio_row("CPU time, start-up launch (exit)", "ms", get("program", "exit_startup", "cpu_total_ms"),
              get("floor", "exit_startup", "cpu_total_ms"))
    if not peers_only:
        ratio_row("resident memory once shown", "KiB", get("program", "memory", "rss_kib"),
                  get("floor", "memory", "rss_kib"), 1.05)
        ratio_row("resident memory after 1st sound", "KiB", get("program", "memory_after_sound", "rss_kib"),
                  get("floor", "memory_after_sound", "rss_kib"), 1.05)
        ratio_row("SPIN: key Z to bell", "ms", get("program", "spin", "key_to_bell_ms"),
                  get("floor", "spin", "key_to_bell_ms"), 1.05)
        ratio_row("SPIN: key Z to last paint", "ms", get("program", "spin", "key_to_last_damage_ms"),
                  get("floor", "spin", "key_to_last_damage_ms"))
        ratio_row("SPIN: its CPU time to bell", "ms", get("program", "spin", "cpu_to_bell_ms"),
                  get("floor", "spin", "cpu_to_bell_ms"))
        absolute_row("draw: key N to repaint done", "ms", get("program", "draw", "key_to_last_damage_ms"),
                     get("floor", "draw", "key_to_last_damage_ms"), 16.7)
        ratio_row("draw: key N to title change", "ms", get("program", "draw", "key_to_title_ms"),
                  get("floor", "draw", "key_to_title_ms"))
    peer_rows(d, [("launch to window mapped", "ms", "startup", "map_ms"),
                  ("CPU time to mapped", "ms", "startup", "cpu_to_map_ms"),
                  ("resident memory shown", "KiB", "memory", "rss_kib")])
    n = len(get("program", "startup", "map_ms"))
    print(f"samples a side: {n} start-ups, {len(get('program', 'memory', 'rss_kib'))} memory readings, "
          f"{len(get('program', 'draw', 'key_to_last_damage_ms'))} draws, "
          f"{len(get('program', 'spin', 'key_to_bell_ms'))} SPIN series; damage events per SPIN "
          f"{median(get('program', 'spin', 'damage_events')):.0f} / {median(get('floor', 'spin', 'damage_events')):.0f}")
    p_size = (median(get("program", "startup", "width")), median(get("program", "startup", "height")))
    f_size = (median(get("floor", "startup", "width")), median(get("floor", "startup", "height")))
    if p_size[0] == p_size[0]:  # not NaN
        print(f"window size at the map: program {p_size[0]:.0f}x{p_size[1]:.0f}, floor {f_size[0]:.0f}x{f_size[1]:.0f}")
    silent = len(get("program", "spin_without_bell", "count")), len(get("floor", "spin_without_bell", "count"))
    if any(silent):
        print(f"launches in which a Z gave no bell within 10 s (their later series not tried): "
              f"program {silent[0]}, floor {silent[1]}")
    unchanged = get("machine", "draws_unchanged", "program"), get("machine", "draws_unchanged", "floor")
    if unchanged[0]:
        print(f"draws that left the same passage (nothing to repaint, no sample): "
              f"{unchanged[0][0]:.0f} / {unchanged[1][0]:.0f}")
    load_line(d)


def wayland(d):
    get = lambda name, kind, key: d.get((name, kind, key), [])
    print(HEADER)
    ratio_row("launch to first frame", "ms", get("program", "startup", "first_frame_ms"),
              get("floor", "startup", "first_frame_ms"), 1.05)
    # Against the bare Qt window as it starts by default, with EGL: the
    # program starts none, so it should take at most 0.7 of its CPU time and
    # half its memory.
    ratio_row("CPU time to first frame", "ms", get("program", "startup", "cpu_to_frame_ms"),
              get("floor", "startup", "cpu_to_frame_ms"), 0.7)
    ratio_row("resident memory once shown", "KiB", get("program", "memory", "rss_kib"),
              get("floor", "memory", "rss_kib"), 0.5)
    ratio_row("shm buffers once shown", "", get("program", "memory", "shm_buffers"),
              get("floor", "memory", "shm_buffers"))
    peers = peer_rows(d, [("launch to first frame", "ms", "startup", "first_frame_ms"),
                          ("CPU time to first frame", "ms", "startup", "cpu_to_frame_ms"),
                          ("resident memory shown", "KiB", "memory", "rss_kib")])
    sizes = []
    for name in ["program", "floor"] + peers:
        w, h = median(get(name, "memory", "frame_width")), median(get(name, "memory", "frame_height"))
        if w == w:  # not NaN
            sizes.append(f"{name} {w:.0f}x{h:.0f}")
    if sizes:
        print("first frame's buffer (device pixels, decoration and shadow included): " + ", ".join(sizes))
    print(f"samples a side: {len(get('program', 'startup', 'first_frame_ms'))} start-ups, "
          f"{len(get('program', 'memory', 'rss_kib'))} memory readings")
    killed = len(get("program", "not_ended_by_esc", "count")), len(get("floor", "not_ended_by_esc", "count"))
    if any(killed):
        print(f"launches that Esc did not end within 0.5 s (ended by SIGTERM): program {killed[0]}, floor {killed[1]}")
    load_line(d)


def core(paths):
    print(f"{'median of':<34} {'draw':>10} {'bare':>10} {'ratio':>7} {'95% interval':>15}  unit  goal")
    for path in paths:
        with open(path, encoding="utf-8") as f:
            rows = [line.rstrip("\n").split("\t") for line in f if line.startswith("rep\t")]
        draw = [float(r[2]) for r in rows]
        bare = [float(r[3]) for r in rows]
        label = path.rsplit("/", 1)[-1].removesuffix(".tsv").replace("core-", "").replace("cpu", "vCPU ")
        if len(draw) < 2:
            print(f"{label:<34} (no samples)")
            continue
        low, high = interval(lambda a, b: median(a) / median(b), [draw, bare])
        md, mb = median(draw), median(bare)
        print(f"{label:<34} {md:10.2f} {mb:10.2f} {md / mb:7.3f} "
              f"{f'{low:.3f}-{high:.3f}':>15}  us    ratio <= 1.50: {verdict(low, high, 1.5)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["window", "peers", "wayland", "core"])
    parser.add_argument("raw", nargs="+")
    parser.add_argument("--title")
    args = parser.parse_args()
    if args.title:
        print(args.title)
    try:
        if args.kind == "core":
            core(args.raw)
        elif args.kind == "wayland":
            wayland(read_raw(args.raw[0]))
        else:
            window(read_raw(args.raw[0]), peers_only=args.kind == "peers")
    except (OSError, statistics.StatisticsError) as e:
        print(f"(nothing to summarise: {e})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
