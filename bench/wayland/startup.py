#!/usr/bin/env python3
"""Start-up under Wayland: the program against the floor, both native Wayland
clients of the compositor named by WAYLAND_DISPLAY (tests/e2e/with-weston.sh
or tests/e2e/with-mutter.sh --wayland starts one nested in a private Xvfb).
  startup.py --program P --floor F [--peer NAME=EXE]... [--launches N]
             [--every K] [--raw FILE] [--target-ci PCT --max-launches M]

Each launch is timed from just before the process is spawned to its first
frame: the first commit of a buffer on the surface of an xdg_toplevel (a
toplevel that never gets one, such as the one the program may make to ask the
compositor how big a window may be, is not its window).
That is read from the client's own protocol log (WAYLAND_DEBUG=client, which
libwayland stamps to the microsecond), the same way under every compositor;
both programs write it alike. Every K-th launch of each also waits 500 ms and
reads VmRSS and how many window-sized shm buffers it made. The CPU time to the
frame is the process's CPU clock (all its threads). The two programs run in
turns, the first of each pair alternating; Esc ends each launch. Neither Qt
program is told which buffer integration to use: each starts as it would by
default. A peer (the GTK 3 window, GDK_BACKEND=wayland) is launched once
after every K-th pair, for scale, measured the same way. The first frame's
size is written with each memory reading. Writes raw samples in the X
driver's format for bench/summarise.py; fails nothing."""
import argparse
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import time

STAMP = re.compile(r"^\[\s*(\d+)\.(\d{3})\]")
GET_XDG = re.compile(r"-> xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)")
TOPLEVEL = re.compile(r"-> xdg_surface@(\d+)\.get_toplevel\(")
ATTACH = re.compile(r"-> wl_surface@(\d+)\.attach\(wl_buffer@")
COMMIT = re.compile(r"-> wl_surface@(\d+)\.commit\(\)")
BUFFER = re.compile(r"-> wl_shm_pool@\d+\.create_buffer\(new id wl_buffer@\d+, \d+, (\d+), (\d+),")


# libwayland stamps its log with the wall clock's microseconds in 32 bits,
# printed as ms: the stamps wrap every 4294967.296 ms.
WRAP_MS = 2**32 / 1000.0


def wire_ms(wall_seconds):
    """The client log's stamp for a wall-clock time."""
    return (int(wall_seconds * 1e6) % 2**32) / 1000.0


class ProtocolLog:
    """Follows one client's WAYLAND_DEBUG output as it is written."""

    def __init__(self, path):
        self.file = open(path, encoding="utf-8", errors="replace")
        self.pending = ""
        self.surfaces = {}
        self.toplevels = set()  # their surfaces
        self.attached = set()
        self.frame_ms = None
        self.frame_size = None
        self.sizes = []

    def read(self):
        chunk = self.file.read()
        if not chunk:
            return False
        self.pending += chunk
        lines = self.pending.split("\n")
        self.pending = lines.pop()
        for line in lines:
            m = BUFFER.search(line)
            if m:
                self.sizes.append((int(m.group(1)), int(m.group(2))))
                if self.toplevels and self.frame_ms is None:
                    self.frame_size = self.sizes[-1]
                continue
            m = GET_XDG.search(line)
            if m:
                self.surfaces[m.group(1)] = m.group(2)
                continue
            m = TOPLEVEL.search(line)
            if m and m.group(1) in self.surfaces:
                self.toplevels.add(self.surfaces[m.group(1)])
                continue
            if self.frame_ms is not None:
                continue
            m = ATTACH.search(line)
            if m and m.group(1) in self.toplevels:
                self.attached.add(m.group(1))
                continue
            m = COMMIT.search(line)
            if m and m.group(1) in self.attached:
                s = STAMP.match(line)
                self.frame_ms = int(s.group(1)) + int(s.group(2)) / 1000.0 if s else None
        return True

    def window_buffers(self):
        """Buffers of the first frame's size: the window's, not cursors or icons."""
        return sum(1 for s in self.sizes if s == self.frame_size)

    def close(self):
        self.file.close()


def cpu_ms(pid):
    # The process's CPU clock, as clock_getcpuclockid(pid) gives it.
    try:
        return time.clock_gettime(((~pid) << 3) | 2) * 1000.0
    except OSError:
        return -1.0


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status", encoding="ascii") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


def launch(exe, workdir, env, with_memory):
    log_path = os.path.join(workdir, "protocol.log")
    with open(log_path, "w", encoding="utf-8") as err:
        t0 = time.time()
        proc = subprocess.Popen([exe], cwd=workdir, env=env, stdout=subprocess.DEVNULL, stderr=err)
    log = ProtocolLog(log_path)
    deadline = time.monotonic() + 15
    cpu = -1.0
    while time.monotonic() < deadline and proc.poll() is None:
        if not log.read():
            time.sleep(0.0005)
        if log.frame_ms is not None:
            cpu = cpu_ms(proc.pid)
            break
    memory = None
    if log.frame_ms is not None and with_memory:
        time.sleep(0.5)
        log.read()
        memory = (rss_kib(proc.pid), log.window_buffers(), log.frame_size or (0, 0))
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=False)
    # Under mutter a new window does not always get the keyboard focus, and
    # then Esc goes elsewhere: counted, and the launch ended by a signal.
    killed = False
    try:
        proc.wait(timeout=0.5)
    except subprocess.TimeoutExpired:
        killed = True
        proc.terminate()
        try:
            proc.wait(timeout=4)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    log.close()
    if log.frame_ms is None:
        return None
    return (log.frame_ms - wire_ms(t0)) % WRAP_MS, cpu, memory, killed


def write_memory(raw, name, n, memory):
    rss, buffers, (width, height) = memory
    raw.write(f"{name}\t{n}\tmemory\trss_kib\t{rss}\tshm_buffers\t{buffers}"
              f"\tframe_width\t{width}\tframe_height\t{height}\n")


def half_width_percent(a, b, resamples=1000):
    rng = random.Random(7)
    ratios = sorted(statistics.median(rng.choices(a, k=len(a))) / statistics.median(rng.choices(b, k=len(b)))
                    for _ in range(resamples))
    r = statistics.median(a) / statistics.median(b)
    return 100.0 * (ratios[int(0.975 * resamples) - 1] - ratios[int(0.025 * resamples)]) / 2 / r


def busy_reader():
    last = [0, 0]

    def busy():
        with open("/proc/stat", encoding="ascii") as f:
            v = [int(x) for x in f.readline().split()[1:9]]
        total, idle = sum(v), v[3] + v[4]
        dt, di = total - last[0], idle - last[1]
        last[:] = [total, idle]
        return 100.0 * (dt - di) / dt if dt > 0 else 0.0

    busy()
    return busy


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--launches", type=int, default=45)
    parser.add_argument("--every", type=int, default=5)
    parser.add_argument("--target-ci", type=float, default=0)
    parser.add_argument("--max-launches", type=int, default=0)
    parser.add_argument("--raw", required=True)
    parser.add_argument("--peer", action="append", default=[], metavar="NAME=EXE")
    args = parser.parse_args()
    args.program, args.floor = os.path.abspath(args.program), os.path.abspath(args.floor)
    peers = [(p.split("=", 1)[0], os.path.abspath(p.split("=", 1)[1])) for p in args.peer]
    if not os.environ.get("WAYLAND_DISPLAY"):
        print("wayland bench: no WAYLAND_DISPLAY; nothing measured", file=sys.stderr)
        return 0
    env = dict(os.environ, QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="client")
    env.pop("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", None)
    peer_env = dict(env, GDK_BACKEND="wayland")
    samples = {"program": [], "floor": []}
    busy = busy_reader()
    missed = 0
    n = 0
    with tempfile.TemporaryDirectory() as workdir, open(args.raw, "w", encoding="utf-8") as raw:
        limit = max(args.launches, args.max_launches if args.target_ci > 0 else 0)
        while n < limit:
            order = [("program", args.program), ("floor", args.floor)]
            if n % 2:
                order.reverse()
            for name, exe in order:
                got = launch(exe, workdir, env, n % args.every == 0)
                if got is None:
                    missed += 1
                    continue
                ms, cpu, memory, killed = got
                samples[name].append(ms)
                if killed:
                    raw.write(f"{name}\t{n}\tnot_ended_by_esc\tcount\t1\n")
                raw.write(f"{name}\t{n}\tstartup\tfirst_frame_ms\t{ms:.3f}\tcpu_to_frame_ms\t{cpu:.3f}\n")
                if memory:
                    write_memory(raw, name, n, memory)
            if n % args.every == 0:
                for name, exe in peers:
                    got = launch(exe, workdir, peer_env, True)
                    if got is None:
                        missed += 1
                        continue
                    ms, cpu, memory, _killed = got
                    raw.write(f"{name}\t{n}\tstartup\tfirst_frame_ms\t{ms:.3f}\tcpu_to_frame_ms\t{cpu:.3f}\n")
                    if memory:
                        write_memory(raw, name, n, memory)
            n += 1
            if n % 20 == 0:
                with open("/proc/loadavg", encoding="ascii") as f:
                    load = float(f.read().split()[0])
                raw.write(f"machine\t{n}\tload\tloadavg1\t{load:.2f}\tbusy_pct\t{busy():.1f}\n")
                raw.flush()
                if n >= args.launches and args.target_ci > 0 and min(map(len, samples.values())) >= 5:
                    half = half_width_percent(samples["program"], samples["floor"])
                    print(f"wayland bench: {n} launches a side, interval +-{half:.1f}%", file=sys.stderr)
                    if half <= args.target_ci:
                        break
        if missed:
            raw.write(f"machine\t0\tmissed\tlaunches\t{missed}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
