#!/usr/bin/env python3
"""Orbivex against the browsers users pick instead: Chromium with a window and Falkon.

Every contender runs under the same X server, pinned to the same cores, with a fresh profile,
alternating launch by launch. Pages come from a server in this process on 127.0.0.1; each
page reports its own load end (performance.timing.loadEventEnd) and its first frame (the
first animation frame, taken just after it) by fetch, as wall-clock milliseconds, so a
figure is the page's own time minus the moment the bench started the program.

Run through bench/browser_startup.sh, which provides the X server and a private network
namespace (nothing here can reach beyond loopback).
"""
import argparse
import http.server
import os
import shutil
import signal
import socketserver
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

REPORT_SCRIPT = """<script>
(function () {
  var q = new URLSearchParams(location.search);
  function report(what, t) {
    fetch('/report?run=' + q.get('run') + '&tab=' + q.get('tab') + '&what=' + what + '&t=' + t,
          {keepalive: true});
  }
  requestAnimationFrame(function () {
    // The message runs right after the frame that the callback belongs to.
    var c = new MessageChannel();
    c.port1.onmessage = function () { report('frame', Date.now()); };
    c.port2.postMessage(0);
  });
  addEventListener('load', function () {
    setTimeout(function () { report('load', performance.timing.loadEventEnd); }, 0);
  });
})();
</script>"""

FORMULAS = [
    r"\int_0^\infty e^{-x^2}\,dx = \frac{\sqrt{\pi}}{2}",
    r"\sum_{n=1}^{\infty} \frac{1}{n^2} = \frac{\pi^2}{6}",
    r"\begin{pmatrix} a & b \\ c & d \end{pmatrix}^{-1} = \frac{1}{ad-bc}\begin{pmatrix} d & -b \\ -c & a \end{pmatrix}",
    r"x = \frac{-b \pm \sqrt{b^2-4ac}}{2a}",
    r"\oint_{\partial S} \vec{F}\cdot d\vec{r} = \iint_S (\nabla\times\vec{F})\cdot d\vec{S}",
    r"\lim_{h\to 0} \frac{f(x+h)-f(x)}{h}",
]


def ordinary_page(i):
    words = "Lorem ipsum dolor sit amet. " * 60
    boxes = '<div class="c"></div>' * 80
    return f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>Page {i}</title>
<style>body{{font-family:sans-serif}} .c{{display:inline-block;width:90px;height:60px;margin:4px;background:hsl({i * 30},60%,60%)}}</style>
</head><body><h1>Page {i}</h1><p>{words}</p>{boxes}{REPORT_SCRIPT}</body></html>"""


def maths_page():
    items = "\n".join(
        f'<p>({n + 1}) <span class="f" data-tex="{FORMULAS[n % len(FORMULAS)]}"></span></p>'
        for n in range(300))
    return f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>Formulas</title>
<link rel="stylesheet" href="/katex/katex.min.css"><script src="/katex/katex.min.js"></script>
</head><body><h1>300 formulas</h1>{items}
<script>document.querySelectorAll('.f').forEach(function (e) {{
  katex.render(e.dataset.tex, e, {{displayMode: true}}); }});</script>{REPORT_SCRIPT}</body></html>"""


class Reports:
    """What pages sent back: (run, tab, what) -> wall-clock ms."""

    def __init__(self):
        self.lock = threading.Condition()
        self.values = {}

    def put(self, run, tab, what, t):
        with self.lock:
            self.values.setdefault((run, tab, what), t)
            self.lock.notify_all()

    def wait(self, keys, timeout):
        end = time.time() + timeout
        with self.lock:
            while not all(k in self.values for k in keys):
                left = end - time.time()
                if left <= 0:
                    missing = [k for k in keys if k not in self.values]
                    raise TimeoutError(f"no report for {missing[:3]}")
                self.lock.wait(left)
            return [self.values[k] for k in keys]


def serve(site, reports):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **kw):
            super().__init__(*a, directory=site, **kw)

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            if url.path == "/report":
                q = dict(urllib.parse.parse_qsl(url.query))
                try:
                    reports.put(q["run"], q["tab"], q["what"], float(q["t"]))
                except (KeyError, ValueError):
                    pass
                self.send_response(204)
                self.end_headers()
                return
            if url.path == "/favicon.ico":
                self.send_response(404)
                self.end_headers()
                return
            super().do_GET()

        def end_headers(self):
            # Every launch starts cold anyway; no contender may keep pages between rounds.
            self.send_header("Cache-Control", "no-store")
            super().end_headers()

        def log_message(self, *args):
            pass

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def session_pids(sid):
    pids = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[3]) == sid:
                pids.append(int(name))
        except (OSError, IndexError, ValueError):
            pass
    return pids


def tree_pss_kb(sid):
    """PSS of every process of the contender's session: the browser and all its helpers."""
    total = 0
    for pid in session_pids(sid):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=False, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def main_window(pid, timeout=20):
    """The largest visible window of the contender's session."""
    end = time.time() + timeout
    while time.time() < end:
        best, area = None, 0
        for p in session_pids(pid):
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(p)],
                                 capture_output=True, text=True).stdout.split()
            for w in out:
                geo = subprocess.run(["xdotool", "getwindowgeometry", w], capture_output=True,
                                     text=True).stdout
                try:
                    size = geo.split("Geometry:")[1].split()[0]
                    wd, ht = (int(v) for v in size.split("x"))
                except (IndexError, ValueError):
                    continue
                if wd * ht > area:
                    best, area = w, wd * ht
        if best:
            return best
        time.sleep(0.2)
    return None


class Contender:
    def __init__(self, name, bench):
        self.name = name
        self.bench = bench

    def command(self, urls, home):
        raise NotImplementedError

    def environment(self, home):
        env = dict(os.environ)
        for key, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_RUNTIME_DIR", "runtime")):
            os.makedirs(os.path.join(home, sub), mode=0o700, exist_ok=True)
            env[key] = os.path.join(home, sub)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return env

    def launch(self, urls):
        home = tempfile.mkdtemp(prefix=self.name + "-", dir=self.bench.work)
        cmd = ["taskset", "-c", self.bench.cores, *self.command(urls, home)]
        t0 = time.time() * 1000
        proc = subprocess.Popen(cmd, env=self.environment(home), start_new_session=True,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return proc, t0, home

    def stop(self, proc, home):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in session_pids(proc.pid):
                try:
                    os.kill(pid, sig)
                except OSError:
                    pass
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                continue
            if not session_pids(proc.pid):
                break
            time.sleep(0.5)
        shutil.rmtree(home, ignore_errors=True)


class Orbivex(Contender):
    def __init__(self, name, bench, program):
        super().__init__(name, bench)
        self.program = program

    def command(self, urls, home):
        return [os.path.join(self.program, "Orbivex"), *urls]

    def environment(self, home):
        env = super().environment(home)
        env["ORBIVEX_PROGRAM_DIR"] = self.program
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        return env


class Chromium(Contender):
    def command(self, urls, home):
        flags = [f"--user-data-dir={home}/profile", "--no-first-run", "--no-default-browser-check",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--password-store=basic", "--window-size=1024,700"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # its sandbox refuses root
        return ["chromium", *flags, *urls]


class Falkon(Contender):
    def command(self, urls, home):
        return ["falkon", "--no-remote", *urls]

    def environment(self, home):
        env = super().environment(home)
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        return env


class Bench:
    def __init__(self, args):
        self.work = tempfile.mkdtemp(prefix="browser-bench-")
        self.cores = args.cores
        self.settle = args.settle
        self.reports = Reports()
        site = os.path.join(self.work, "site")
        os.makedirs(site)
        for i in range(1, 11):
            with open(os.path.join(site, f"p{i}.html"), "w") as f:
                f.write(ordinary_page(i))
        with open(os.path.join(site, "maths.html"), "w") as f:
            f.write(maths_page())
        shutil.copytree(args.katex, os.path.join(site, "katex"))
        self.port = serve(site, self.reports)
        self.base = f"http://127.0.0.1:{self.port}"
        self.program = self.program_folder(args.build, "orbivex", args)
        self.before = self.program_folder(args.before, "before", args) if args.before else None
        self.run_no = 0

    def program_folder(self, build, name, args):
        """A copy of the browser's folder, told to open the bench's host on the Chromium engine
        (the same engine as the others) and to ask its servers on loopback only."""
        program = os.path.join(self.work, name)
        shutil.copytree(os.path.join(build, "Orbivex"), program)
        ini = os.path.join(program, "Config.ini")
        with open(ini, encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
        text = text.replace("[URL]\n", f"[URL]\n127.0.0.1:{self.port}={args.engine}\n")
        text = text.replace("CertIP=", "CertIP=127.0.0.1\n;CertIP=")
        text = text.replace("[UpdateConfig]\nIP=", "[UpdateConfig]\nIP=127.0.0.1\n;IP=")
        if args.single_cpu is not None:
            text = text.replace("[Setting]\n", f"[Setting]\nSingleProcessor={args.single_cpu}\n")
        with open(ini, "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write(text)
        return program

    def urls(self, page, count):
        self.run_no += 1
        run = f"r{self.run_no}"
        return run, [f"{self.base}/{page}?run={run}&tab={i}" for i in range(1, count + 1)]

    def start_run(self, who):
        """One tab: start to load end, start to first frame, memory, then new tabs."""
        run, urls = self.urls("p1.html", 1)
        proc, t0, home = who.launch(urls)
        try:
            load, frame = self.reports.wait([(run, "1", "load"), (run, "1", "frame")], 60)
            time.sleep(self.settle)
            mem = tree_pss_kb(proc.pid)
            win = main_window(proc.pid)
            new_tabs = []
            for k in range(1, 4):
                t = self.new_tab(win, f"{self.base}/p2.html?run={run}&tab=n{k}", (run, f"n{k}"))
                if t is not None:
                    new_tabs.append(t)
        finally:
            who.stop(proc, home)
        return load - t0, frame - t0, mem, new_tabs

    def new_tab(self, win, url, key):
        """Opens url in a new tab as a user does; returns Enter to load end in ms."""
        if not win:
            return None
        xdotool("mousemove", "--window", win, "300", "300")
        xdotool("windowfocus", "--sync", win)
        xdotool("key", "ctrl+t")
        time.sleep(1.0)  # the new tab is ready (and has taken the focus it wants)
        xdotool("key", "ctrl+l")
        xdotool("type", "--delay", "1", url)
        time.sleep(0.3)
        t0 = time.time() * 1000
        xdotool("key", "Return")
        try:
            (load,) = self.reports.wait([(*key, "load")], 30)
        except TimeoutError:
            return None
        return load - t0

    def memory_run(self, who, page, count):
        """The first page from the command line, the others in new tabs; then memory."""
        run, urls = self.urls(page.format(i=1), 1)
        proc, _, home = who.launch(urls)
        try:
            self.reports.wait([(run, "1", "load")], 60)
            win = main_window(proc.pid)
            for i in range(2, count + 1):
                if self.new_tab(win, f"{self.base}/{page.format(i=i)}?run={run}&tab={i}", (run, str(i))) is None:
                    raise TimeoutError(f"tab {i} did not load")
            time.sleep(self.settle)
            return tree_pss_kb(proc.pid)
        finally:
            who.stop(proc, home)


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default="build")
    p.add_argument("--katex", required=True, help="folder with katex.min.js, its CSS and fonts")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--cores", default="0-2")
    p.add_argument("--settle", type=float, default=5.0, help="seconds before memory is read")
    p.add_argument("--engine", default="Webkit", choices=["Webkit", "IE"])
    p.add_argument("--single-cpu", choices=["0", "1"], help="Orbivex's SingleProcessor setting")
    p.add_argument("--only", default="orbivex,chromium,falkon")
    p.add_argument("--before", help="another build folder, shown as the contender 'before'")
    args = p.parse_args()
    bench = Bench(args)
    everyone = {"orbivex": lambda n: Orbivex(n, bench, bench.program),
                "before": lambda n: Orbivex(n, bench, bench.before),
                "chromium": lambda n: Chromium(n, bench), "falkon": lambda n: Falkon(n, bench)}
    names = args.only.split(",")
    if bench.before and "before" not in names:
        names.insert(1, "before")
    contenders = [everyone[n](n) for n in names]
    figures = {c.name: {k: [] for k in ("load", "frame", "mem1", "mem10", "maths10", "newtab")}
               for c in contenders}
    loads = []
    print(f"cores {args.cores}, {args.runs} rounds, settle {args.settle} s, Orbivex pages on "
          f"{args.engine}, load average at start {loadavg()}", flush=True)
    for r in range(args.runs):
        # Contenders take turns, in a rotating order, on every kind of launch.
        order = contenders[r % len(contenders):] + contenders[:r % len(contenders)]
        for kind in ("start", "mem10", "maths10"):
            for who in order:
                f = figures[who.name]
                try:
                    if kind == "start":
                        load, frame, mem, new_tabs = bench.start_run(who)
                        f["load"].append(load)
                        f["frame"].append(frame)
                        f["mem1"].append(mem)
                        f["newtab"].extend(new_tabs)
                    elif kind == "mem10":
                        f["mem10"].append(bench.memory_run(who, "p{i}.html", 10))
                    else:
                        f["maths10"].append(bench.memory_run(who, "maths.html", 10))
                except TimeoutError as e:
                    print(f"  {who.name} {kind}: {e}", flush=True)
                loads.append(float(loadavg().split()[0]))
        line = ", ".join(f"{c.name} {figures[c.name]['load'][-1:]!s}" for c in contenders)
        print(f"round {r + 1}: load end ms {line}; load average {loadavg()}", flush=True)

    def med(name, key):
        v = figures[name][key]
        return statistics.median(v) if v else None

    rows = [("start to first page's load end", "load", "ms", 1),
            ("start to first frame", "frame", "ms", 1),
            ("new tab: Enter to load end", "newtab", "ms", 1),
            ("memory, 1 tab (PSS, all processes)", "mem1", "MiB", 1024),
            ("memory, 10 tabs", "mem10", "MiB", 1024),
            ("memory, 10 tabs of 300 formulas", "maths10", "MiB", 1024)]
    # Ratios are Orbivex's against the browsers users pick instead (and its earlier build).
    others = [n for n in names if n != "orbivex"]
    print(f"\nmedians; load average during the run: min {min(loads):.2f}, "
          f"median {statistics.median(loads):.2f}, max {max(loads):.2f}; now {loadavg()}")
    head = f"{'':38}" + "".join(f"{n:>12}" for n in names)
    if "orbivex" in names:
        head += "".join(f"{'/' + n:>11}" for n in others) + f"{'/best':>9}"
    print(head)
    for title, key, unit, div in rows:
        line = f"{title:38}"
        for n in names:
            m = med(n, key)
            line += f"{(f'{m / div:.0f} {unit}' if m is not None else '-'):>12}"
        o = med("orbivex", key) if "orbivex" in names else None
        if o is not None:
            best = None
            for n in others:
                m = med(n, key)
                line += f"{(f'{o / m:.2f}x' if m else '-'):>11}"
                if m and n != "before" and (best is None or m < best):
                    best = m
            line += f"{(f'{o / best:.2f}x' if best else '-'):>9}"
        print(line)
    shutil.rmtree(bench.work, ignore_errors=True)


if __name__ == "__main__":
    main()
