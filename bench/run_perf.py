#!/usr/bin/python3
"""Performance run of the tool against korvel-sim on a pseudo-terminal, in one
table for 9600, 19200 and 38400 baud:

  P1  overhead per exchange (answer complete on the line -> call returns),
      median and 99th percentile, for ReadClock, Identify, ReadStatus,
      QueryENQ and QueryDLE (bench_exchange p1);
  P2  frames per second of SendSequence for a 200-frame file, as a fraction
      of the line-rate limit and against a bare C sender (bare_sender) and a
      pyserial sender (pyserial_sender.py, when python3-serial is installed)
      doing the same handshake; the whole korvel-cli sendfile process against
      the whole pyserial and C processes;
  P4  the windowed program's start-up (offscreen) to the readout's last query,
      less the pauses and silences the connection procedure prescribes and
      the line time of the readout's exchanges (timed from inside by the
      startup_tap preload), at 9600 baud, the speed of the automatic search;
      beside it a bare Qt window's start-up (qt_floor), the floor under it;
  P5  resident memory after that start-up, and after 100,000 log monitor
      lines (bench_monitor);
  P3  compiler throughput (bench_compile, 10 MB source, one core).

Contenders alternate within each repeat, figures are medians over repeats,
the virtual printer and the contenders run on separate pinned cores when
taskset is there. Nothing here is part of the test run.

    bench/run_perf.py [--build DIR] [--repeats N] [--rounds N] [--only P4,P5]

--only runs some parts alone (P1 and P2 go together, as do P4 and P5) and
prints their rows; the must-hold checks cover what ran.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SPEEDS = (9600, 19200, 38400)
TURNAROUND_US = 300
KINDS = ("ReadClock", "Identify", "ReadStatus", "QueryENQ", "QueryDLE")
TRAILING_SILENCE_MS = 50  # kTrailingSilenceMs of korvel-cli sendfile
SYSTEM_PYTHON = "/usr/bin/python3"


def frame(payload):
    c = 0xFF
    for b in payload:
        c ^= b
    return b"\x1bP" + payload + b"%02X" % c + b"\x1b\\"


def sequence_file(path):
    """A 200-frame receipt: cancel, start, 197 goods lines, end."""
    frames = [frame(b"0#e"), frame(b"0$h")]
    frames += [frame(b"1$lTowar testowy 1gr\r1\rA/0.01/0.01/")] * 197
    frames.append(frame(b"1;0;0;0$eKOD1\r1.97/1.97/"))
    with open(path, "wb") as f:
        f.write(b"".join(frames))
    return [len(x) for x in frames]


def line_limit_fps(frame_lengths, baud):
    """Frames per second the line allows: each frame and its ENQ out, the
    printer's turnaround, the status byte back."""
    byte_s = 10.0 / baud
    total = sum((n + 1) * byte_s + TURNAROUND_US * 1e-6 + byte_s for n in frame_lengths)
    return len(frame_lengths) / total


class Cores:
    def __init__(self):
        self.taskset = shutil.which("taskset")
        cpus = sorted(os.sched_getaffinity(0))
        self.sim = cpus[-1] if len(cpus) > 1 else None
        self.tool = cpus[-2] if len(cpus) > 1 else None

    def wrap(self, which, cmd):
        core = self.sim if which == "sim" else self.tool
        if self.taskset and core is not None:
            return [self.taskset, "-c", str(core)] + cmd
        return cmd


class Sim:
    def __init__(self, build, cores, speed, folder=None):
        cmd = [os.path.join(build, "sim", "korvel-sim"), "--predkosc", str(speed),
               "--czas-reakcji", str(TURNAROUND_US)]
        if folder:
            cmd += ["--folder", folder, "--com", "1"]
        self.proc = subprocess.Popen(cores.wrap("sim", cmd), stdout=subprocess.PIPE, text=True)
        self.device = self.proc.stdout.readline().strip()
        if folder:
            self.proc.stdout.readline()
        if not self.device.startswith("/dev/"):
            raise RuntimeError("korvel-sim did not start")

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(10)


def timed(cmd):
    """Runs a command; returns (seconds of the whole process, stdout, rc)."""
    start = time.monotonic()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return time.monotonic() - start, p.stdout, p.returncode


def median(values):
    return statistics.median(values) if values else float("nan")


def run_p1(build, cores, sim, speed, rounds):
    out = subprocess.run(cores.wrap("tool", [os.path.join(build, "bench", "bench_exchange"), "p1",
                                             sim.device, str(speed), str(rounds), str(TURNAROUND_US)]),
                         stdout=subprocess.PIPE, text=True, check=True).stdout
    result = {}
    for line in out.splitlines():
        name, med, p99, failures = line.split()
        result[name] = (float(med) / 1000, float(p99) / 1000, int(failures))
    return result


def run_p2(build, cores, sim, speed, path, repeats, with_pyserial, history_cli):
    """Send phases (microseconds) and whole processes (seconds), alternating."""
    contenders = {
        "tool": cores.wrap("tool", [os.path.join(build, "bench", "bench_exchange"), "p2", sim.device,
                                    str(speed), path]),
        # The send alone, as the other senders do it: no service history.
        "cli": cores.wrap("tool", [os.path.join(build, "tools", "cli", "korvel-cli"), "sendfile", path,
                                   "--port", sim.device, "--speed", str(speed), "--no-history"]),
        # As a technician runs it: the history reads the printer first, so
        # that the file is kept under the printer that got it (a readout's
        # prescribed pauses, about 1.1 s). A copy in a temporary folder, as
        # the history lives beside the program.
        "cli-history": cores.wrap("tool", [history_cli, "sendfile", path, "--port", sim.device,
                                           "--speed", str(speed)]),
        "c": cores.wrap("tool", [os.path.join(build, "bench", "bare_sender"), sim.device, str(speed), path,
                                 str(TRAILING_SILENCE_MS)]),
    }
    if with_pyserial:
        contenders["py"] = cores.wrap("tool", [SYSTEM_PYTHON, os.path.join(os.path.dirname(__file__),
                                                                           "pyserial_sender.py"),
                                               sim.device, str(speed), path, str(TRAILING_SILENCE_MS)])
    names = list(contenders)
    send = {n: [] for n in names}
    whole = {n: [] for n in names}
    failed = {n: 0 for n in names}
    for r in range(repeats):
        order = names[r % len(names):] + names[:r % len(names)]
        for name in order:
            seconds, out, rc = timed(contenders[name])
            if rc != 0:
                failed[name] += 1
                continue
            whole[name].append(seconds)
            if not name.startswith("cli"):
                send[name].append(int(out.split()[-1]) / 1e6)
    return ({n: median(v) for n, v in send.items()}, {n: median(v) for n, v in whole.items()}, failed)


def parse_tap(text):
    events = []
    for line in text.splitlines():
        parts = line.split()
        if len(parts) < 2:
            continue
        events.append((parts[0], int(parts[1]) / 1e9, parts[2:]))
    return events


def startup_figures(events, spawn, speed):
    """Start-up less prescribed waits and readout line time (ms), or None."""
    clock_at = None
    for i, (kind, t, rest) in enumerate(events):
        if kind == "W" and rest[1].startswith("1b5030236") and rest[1].endswith("1b5c") and rest[0] == "7":
            clock_at = i
    if clock_at is None:
        return None
    end = next((i for i in range(clock_at, len(events)) if events[i][0] == "F"), None)
    begin = next((i for i in range(clock_at, -1, -1) if events[i][0] == "F"), None)
    if end is None or begin is None:
        return None
    t_end = events[end][1]
    waits = sum(float(rest[0]) for kind, t, rest in events if kind in ("S", "P") and t < t_end) / 1000
    byte_s = 10.0 / speed
    line = 0.0
    written = answered = 0
    for kind, t, rest in events[begin:end + 1] + [("W", 0, ["0", ""])]:
        if kind == "W":
            if answered:
                line += (written + answered) * byte_s + TURNAROUND_US * 1e-6
            written, answered = int(rest[0]), 0
        elif kind == "R":
            answered += int(rest[0])
    total = t_end - spawn
    first = events[0][1] - spawn if events else 0.0
    return {"total": total, "waits": waits, "line": line, "over": total - waits - line, "first": first,
            "events": events, "spawn": spawn}


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def run_startup(build, cores, repeats):
    """P4 and P5 at 9600 baud; returns (over-waits ms list, details, rss MB list)."""
    over, details, rss = [], [], []
    tap = os.path.join(build, "bench", "libstartup_tap.so")
    for _ in range(repeats):
        folder = tempfile.mkdtemp(prefix="korvel-perf-app-")
        try:
            shutil.copy2(os.path.join(build, "korvel-serwis"), folder)
            sim = Sim(build, cores, 9600, folder)
            device = os.path.realpath(sim.device)
            rfd, wfd = os.pipe()
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LD_PRELOAD=tap, KORVEL_TAP_FD=str(wfd),
                       KORVEL_TAP_DEVICE=device, HOME=folder, XDG_CONFIG_HOME=folder)
            spawn = time.monotonic()
            app = subprocess.Popen(cores.wrap("tool", [os.path.join(folder, "korvel-serwis")]), cwd=folder,
                                   env=env, pass_fds=(wfd,), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            os.close(wfd)
            os.set_blocking(rfd, False)
            text = ""
            closes_after_clock = 0
            deadline = time.monotonic() + 60
            settled = None
            while time.monotonic() < deadline and app.poll() is None:
                try:
                    chunk = os.read(rfd, 65536).decode()
                except BlockingIOError:
                    chunk = ""
                text += chunk
                if settled is None and "1b50302363" in text:
                    closes_after_clock = text.split("1b50302363")[-1].count("\nC ")
                    if closes_after_clock >= 2:  # the readout's port, then the last Identify's
                        settled = time.monotonic()
                if settled is not None and time.monotonic() - settled > 0.5:
                    break
                time.sleep(0.01)
            if settled is not None:
                rss.append(rss_mb(app.pid))
            app.kill()
            app.wait()
            try:
                text += os.read(rfd, 1 << 20).decode()
            except BlockingIOError:
                pass
            os.close(rfd)
            sim.stop()
            figures = startup_figures(parse_tap(text), spawn, 9600)
            if figures:
                over.append(figures["over"] * 1000)
                details.append(figures)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return over, details, rss


def run_qt_floor(build, cores, repeats):
    """Milliseconds from spawn to a bare Qt window's first event loop turn."""
    exe = os.path.join(build, "bench", "qt_floor")
    if not os.path.exists(exe):
        return None
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    times = []
    for _ in range(repeats):
        spawn = time.monotonic_ns()
        p = subprocess.run(cores.wrap("tool", [exe]), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                           env=env)
        if p.returncode == 0 and p.stdout.strip():
            times.append((int(p.stdout.split()[0]) - spawn) / 1e6)
    return median(times) if times else None


def run_monitor(build, cores):
    exe = os.path.join(build, "bench", "bench_monitor")
    if not os.path.exists(exe):
        return None
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryDirectory(prefix="korvel-perf-mon-") as home:
        env.update(HOME=home, XDG_CONFIG_HOME=home)
        p = subprocess.run(cores.wrap("tool", [exe, "100000"]), stdout=subprocess.PIPE, text=True, env=env,
                           cwd=home)
    if p.returncode != 0:
        return None
    values = dict(line.split(None, 1) for line in p.stdout.splitlines() if " " in line)
    return {k: float(v) for k, v in values.items()}


def run_compile(build, cores):
    exe = os.path.join(build, "bench", "bench_compile")
    p = subprocess.run(cores.wrap("tool", [exe, "--benchmark_filter=BM_Compile/10$", "--benchmark_repetitions=3",
                                           "--benchmark_report_aggregates_only=true",
                                           "--benchmark_format=csv"]),
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    for line in p.stdout.splitlines():
        if "_median" in line:
            cols = line.split(",")
            # name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
            return float(cols[5]) / (1 << 20)
    return float("nan")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    ap.add_argument("--repeats", type=int, default=5)
    ap.add_argument("--rounds", type=int, default=100)
    ap.add_argument("--only", default="", help="comma-separated parts to run: P1, P2, P3, P4, P5")
    args = ap.parse_args()
    only = {x.strip().upper() for x in args.only.split(",") if x.strip()}
    wanted = lambda *parts: not only or any(p in only for p in parts)
    build = os.path.abspath(args.build)
    cores = Cores()
    with_pyserial = subprocess.run([SYSTEM_PYTHON, "-c", "import serial"], stderr=subprocess.DEVNULL).returncode == 0

    work = tempfile.mkdtemp(prefix="korvel-perf-")
    path = os.path.join(work, "sekwencja200.bin")
    lengths = sequence_file(path)
    history_cli = os.path.join(work, "cli", "korvel-cli")
    os.makedirs(os.path.dirname(history_cli))
    shutil.copy2(os.path.join(build, "tools", "cli", "korvel-cli"), history_cli)
    p1, p2 = {}, {}
    try:
        for speed in SPEEDS if wanted("P1", "P2") else ():
            sim = Sim(build, cores, speed)
            try:
                p1[speed] = run_p1(build, cores, sim, speed, args.rounds)
                p2[speed] = run_p2(build, cores, sim, speed, path, args.repeats, with_pyserial, history_cli)
            finally:
                sim.stop()
        over, details, rss, qt_floor, monitor = [], [], [], None, None
        if wanted("P4", "P5"):
            over, details, rss = run_startup(build, cores, args.repeats)
            qt_floor = run_qt_floor(build, cores, args.repeats)
            monitor = run_monitor(build, cores)
        compile_mib = run_compile(build, cores) if wanted("P3") else None
    finally:
        shutil.rmtree(work, ignore_errors=True)

    rows = []
    checks = []
    cols = " | ".join("%d baud" % s for s in SPEEDS)
    rows.append("| figure | " + cols + " |")
    rows.append("|---|" + "---|" * len(SPEEDS))
    if p1:
        for kind in KINDS:
            cells = []
            for s in SPEEDS:
                med, p99, failures = p1[s][kind]
                cells.append("%.3f / %.3f%s" % (med, p99, " (%d lost)" % failures if failures else ""))
                checks.append(("P1 %s median <= 0.3 ms at %d" % (kind, s), med <= 0.3))
            rows.append("| P1 %s overhead, median / p99 (ms) | %s |" % (kind, " | ".join(cells)))

        def p2row(label, fn):
            rows.append("| %s | %s |" % (label, " | ".join(fn(s) for s in SPEEDS)))

        limit = {s: line_limit_fps(lengths, s) for s in SPEEDS}
        fps = {s: {n: len(lengths) / v for n, v in p2[s][0].items() if v == v} for s in SPEEDS}
        p2row("P2 line-rate limit (frames/s)", lambda s: "%.1f" % limit[s])
        p2row("P2 SendSequence (frames/s, of the limit)",
              lambda s: "%.1f (%.3f)" % (fps[s]["tool"], fps[s]["tool"] / limit[s]))
        p2row("P2 bare C sender (frames/s, of the limit)",
              lambda s: "%.1f (%.3f)" % (fps[s]["c"], fps[s]["c"] / limit[s]))
        p2row("P2 SendSequence / bare C", lambda s: "%.4f" % (fps[s]["tool"] / fps[s]["c"]))
        for s in SPEEDS:
            checks.append(("P2 SendSequence >= 0.99 of bare C at %d" % s, fps[s]["tool"] / fps[s]["c"] >= 0.99))
        if with_pyserial:
            p2row("P2 pyserial sender (frames/s, of the limit)",
                  lambda s: "%.1f (%.3f)" % (fps[s]["py"], fps[s]["py"] / limit[s]))
            p2row("P2 SendSequence / pyserial", lambda s: "%.4f" % (fps[s]["tool"] / fps[s]["py"]))
            for s in SPEEDS:
                checks.append(("P2 SendSequence ahead of pyserial at %d" % s, fps[s]["tool"] > fps[s]["py"]))
        p2row("whole process: korvel-cli sendfile --no-history (s)", lambda s: "%.3f" % p2[s][1]["cli"])
        p2row("whole process: korvel-cli sendfile, history on: one status query first (s)",
              lambda s: "%.3f" % p2[s][1]["cli-history"])
        p2row("whole process: bare C sender (s)", lambda s: "%.3f" % p2[s][1]["c"])
        if with_pyserial:
            p2row("whole process: pyserial script (s)", lambda s: "%.3f" % p2[s][1]["py"])
            p2row("korvel-cli sendfile --no-history - pyserial script (ms)",
                  lambda s: "%+.0f" % ((p2[s][1]["cli"] - p2[s][1]["py"]) * 1000))
            for s in SPEEDS:
                checks.append(("korvel-cli sendfile --no-history within 150 ms of pyserial at %d" % s,
                               (p2[s][1]["cli"] - p2[s][1]["py"]) * 1000 <= 150))
        failed = {s: {n: c for n, c in p2[s][2].items() if c} for s in SPEEDS}
        if any(failed.values()):
            p2row("runs that failed", lambda s: ", ".join("%s %d" % kv for kv in failed[s].items()) or "none")

    blank = " | ".join([""] * (len(SPEEDS) - 1))
    if wanted("P4", "P5"):
        if details:
            d = sorted(details, key=lambda x: x["over"])[len(details) // 2]
            rows.append("| P4 start-up over prescribed waits and line time (ms) | %.1f (total %.0f, waits %.0f, "
                        "line %.0f; first port open at %.0f) | %s |" % (median(over), d["total"] * 1000,
                                                                        d["waits"] * 1000, d["line"] * 1000,
                                                                        d["first"] * 1000, blank))
            checks.append(("P4 <= 60 ms over the prescribed waits", median(over) <= 60))
        else:
            rows.append("| P4 start-up | not measured (no readout seen) | %s |" % blank)
        if qt_floor is not None:
            rows.append("| P4 floor: a bare Qt window to its first event loop turn (ms) | %.1f | %s |" % (qt_floor, blank))
        if rss:
            rows.append("| P5 resident after start-up (MB) | %.1f | %s |" % (median(rss), blank))
            checks.append(("P5 <= 60 MB after start-up", median(rss) <= 60))
        if monitor:
            rows.append("| P5 in-process: after start-up / after %d monitor lines (MB) | %.1f / %.1f (%.1f s) | %s |"
                        % (monitor["lines"], monitor["rss_start_mb"], monitor["rss_lines_mb"], monitor["seconds"],
                           blank))
        else:
            rows.append("| P5 after 100,000 monitor lines | skipped: bench_monitor not built | %s |" % blank)
    if compile_mib is not None:
        rows.append("| P3 compiler, 10 MB source, one core (MiB/s) | %.0f | %s |" % (compile_mib, blank))

    print("\n".join(rows))
    print()
    pinned = "taskset: printer on core %s, contenders on core %s" % (cores.sim, cores.tool) if cores.taskset \
        else "no taskset: unpinned"
    print("repeats %d, P1 rounds %d, turnaround %d us, %s, pyserial %s" %
          (args.repeats, args.rounds, TURNAROUND_US, pinned, "yes" if with_pyserial else "not installed"))
    bad = [name for name, ok in checks if not ok]
    for name, ok in checks:
        if not ok:
            print("NOT HELD: " + name)
    print("all must-hold figures held" if not bad else "%d of %d must-hold figures not held" % (len(bad), len(checks)))
    return 0 if not bad else 1


if __name__ == "__main__":
    sys.exit(main())
