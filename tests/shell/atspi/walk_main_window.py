#!/usr/bin/python3
"""Walks the real browser's windows through AT-SPI, as a screen reader does.

Run inside a display and a D-Bus session of its own (the ctest entry uses xvfb-run and
dbus-run-session). Starts the accessibility bus and the browser with a local page, then fails
on any shown control without a readable name, and unless the page's own button is found by
its name under the page's document. Prints the number of unnamed controls per window.
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

NAMED_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "entry", "text",
    "page tab", "link", "menu item", "check menu item", "radio menu item", "spin button",
    "slider", "progress bar", "list", "tree", "table", "tree table",
}


def readable(name):
    return any(c.isalnum() for c in name or "")


def walk(acc, path, out, depth=0, window="?"):
    if acc is None or depth > 60:
        return
    try:
        role, name = acc.getRoleName(), acc.name or ""
        showing = acc.getState().contains(pyatspi.STATE_SHOWING)
        count = acc.childCount
    except Exception:
        return
    here = path + "/" + role
    if role in ("frame", "dialog", "window"):
        window = f"{role} {name!r}"
    out.append((here, role, name, showing, window))
    for i in range(count):
        try:
            walk(acc.getChildAtIndex(i), here, out, depth + 1, window)
        except Exception:
            continue


def main():
    program = sys.argv[1]
    work = tempfile.mkdtemp(prefix="ovx-atspi-")
    page = os.path.join(work, "page.html")
    with open(page, "w") as f:
        f.write("<html><head><title>Lecture notes</title></head>"
                "<body><button>Check the answer</button></body></html>")
    env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=work + "/config",
               XDG_DATA_HOME=work + "/data", XDG_CACHE_HOME=work + "/cache",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env)
    time.sleep(1)
    browser = subprocess.Popen([program, "file://" + page], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        nodes, app = [], None
        deadline = time.time() + 60
        while time.time() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
            app = next((a for a in apps if a is not None and a.name == "Orbivex"), None)
            if app is not None:
                nodes = []
                walk(app, "", nodes)
                if any(r == "push button" and n == "Check the answer" and "document web" in p
                       for p, r, n, _, _ in nodes):
                    break
            time.sleep(1)
        if app is None:
            print("the browser never showed up on the accessibility bus")
            return 1
        failures = 0
        # The main window is a window to the reader, named by the page it shows.
        if not any(r == "frame" and n == "Lecture notes" for _, r, n, _, _ in nodes):
            print("no frame named by the page's title")
            failures += 1
        if not any(r == "push button" and n == "Check the answer" and "document web" in p
                   for p, r, n, _, _ in nodes):
            print("the page's button is not reached under the page's document")
            failures += 1
        unnamed = {}
        for path, role, name, showing, window in nodes:
            if "document web" in path:  # the page's own content belongs to its author
                continue
            unnamed.setdefault(window, [])
            if showing and role in NAMED_ROLES and not readable(name):
                unnamed[window].append(f"{path}: {role} named {name!r}")
        for window, found in unnamed.items():
            print(f"{window}: {len(found)} unnamed")
            for line in found:
                print("  " + line)
            failures += len(found)
        buttons = sum(1 for _, r, _, s, _ in nodes if r == "push button" and s)
        print(f"{buttons} shown push buttons")
        return 1 if failures else 0
    finally:
        browser.terminate()
        try:
            browser.wait(10)
        except subprocess.TimeoutExpired:
            browser.kill()
        bus.terminate()


if __name__ == "__main__":
    sys.exit(main())
