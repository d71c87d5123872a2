#!/usr/bin/env python3
"""Start-up under Wayland: the program against the floor, both native Wayland
clients of the weston that tests/e2e/with-weston.sh nests in a private Xvfb.
Run inside that launcher:  startup.py --program P --floor F --rounds N

Each launch is timed from just before the process is spawned to the
compositor's receipt of its window's first frame: the first commit of a
buffer on the surface of its first xdg_toplevel, read from weston's protocol
log (stamped to the millisecond). The two programs run in turns, the first of
each round alternating. Esc ends each launch. Prints medians; fails nothing."""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

STAMP = re.compile(r"^\[(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3})\]")


def stamp_of(line):
    m = STAMP.match(line)
    if not m:
        return None
    y, mo, d, h, mi, s, ms = (int(g) for g in m.groups())
    return time.mktime((y, mo, d, h, mi, s, 0, 0, -1)) + ms / 1000.0


def first_frame(log_path, offset, deadline):
    """Seconds since the epoch at which the first client that made a toplevel
    after `offset` committed its first buffer on that toplevel's surface."""
    client = surface = toplevel_xdg = None
    surfaces = {}
    attached = False
    with open(log_path, encoding="utf-8", errors="replace") as log:
        log.seek(offset)
        pending = ""
        while time.monotonic() < deadline:
            chunk = log.read()
            if not chunk:
                time.sleep(0.002)
                continue
            pending += chunk
            lines = pending.split("\n")
            pending = lines.pop()
            for line in lines:
                m = re.search(r"client (0x[0-9a-f]+) rq xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)", line)
                if m and client in (None, m.group(1)):
                    surfaces[(m.group(1), m.group(2))] = m.group(3)
                    continue
                m = re.search(r"client (0x[0-9a-f]+) rq xdg_surface@(\d+)\.get_toplevel", line)
                if m and client is None and (m.group(1), m.group(2)) in surfaces:
                    client, toplevel_xdg = m.group(1), m.group(2)
                    surface = surfaces[(client, toplevel_xdg)]
                    continue
                if client is None or f"client {client} rq wl_surface@{surface}." not in line:
                    continue
                if ".attach(wl_buffer@" in line:
                    attached = True
                elif attached and ".commit()" in line:
                    return stamp_of(line)
    return None


def launch(exe, log_path, workdir, env):
    offset = os.path.getsize(log_path)
    t0 = time.time()
    proc = subprocess.Popen([exe], cwd=workdir, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shown = first_frame(log_path, offset, time.monotonic() + 15)
    # Let it settle, then end it as a user would.
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=False)
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    return None if shown is None else (shown - t0) * 1000.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--raw")
    args = parser.parse_args()
    args.program, args.floor = os.path.abspath(args.program), os.path.abspath(args.floor)

    log_path = os.environ.get("SAPIENTA_WESTON_LOG")
    if not log_path or not os.environ.get("WAYLAND_DISPLAY"):
        print("wayland bench: not inside with-weston.sh; nothing measured")
        return 0
    env = dict(os.environ, QT_QPA_PLATFORM="wayland")
    samples = {"program": [], "floor": []}
    missed = 0
    with tempfile.TemporaryDirectory() as workdir:
        for r in range(args.rounds):
            order = [("program", args.program), ("floor", args.floor)]
            if r % 2:
                order.reverse()
            for name, exe in order:
                ms = launch(exe, log_path, workdir, env)
                if ms is None:
                    missed += 1
                else:
                    samples[name].append(ms)
    if args.raw:
        with open(args.raw, "w", encoding="utf-8") as raw:
            for name, values in samples.items():
                for v in values:
                    raw.write(f"{name}\tstartup_wayland_ms\t{v:.1f}\n")
    if not samples["program"] or not samples["floor"]:
        print(f"wayland bench: no samples ({missed} launches showed no frame)")
        return 0
    p, f = statistics.median(samples["program"]), statistics.median(samples["floor"])
    print(f"{'median of':<34} {'program':>10} {'floor':>10} {'ratio':>7}  unit")
    print(f"{'launch to first frame (Wayland)':<34} {p:10.1f} {f:10.1f} {p / f:7.3f}  ms"
          f"   ({len(samples['program'])} + {len(samples['floor'])} launches; log stamps to 1 ms)")
    if missed:
        print(f"({missed} launches showed no frame within 15 s and are left out)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
