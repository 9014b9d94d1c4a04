#!/usr/bin/python3
"""Walks the real browser's windows through AT-SPI, as a screen reader does.

Run inside a display and a D-Bus session of its own (the ctest entry uses xvfb-run and
dbus-run-session). Starts the accessibility bus and the browser with a local page, then fails
on any shown control without a readable name, and unless the page's own button is found by
its name under the page's document. With the updater's path as a second argument, walks its
window too. Prints the number of unnamed controls per window.
"""
import os
import shutil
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


def find_app(name, until):
    """The application of that name on the accessibility bus, once until() holds for its nodes."""
    deadline = time.time() + 60
    app, nodes = None, []
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
        app = next((a for a in apps if a is not None and a.name == name), None)
        if app is not None:
            nodes = []
            walk(app, "", nodes)
            if until(nodes):
                break
        time.sleep(1)
    return app, nodes


def unnamed_per_window(nodes):
    unnamed = {}
    for path, role, name, showing, window in nodes:
        if "document web" in path:  # the page's own content belongs to its author
            continue
        unnamed.setdefault(window, [])
        if showing and role in NAMED_ROLES and not readable(name):
            unnamed[window].append(f"{path}: {role} named {name!r}")
    failures = 0
    for window, found in unnamed.items():
        print(f"{window}: {len(found)} unnamed")
        for line in found:
            print("  " + line)
        failures += len(found)
    return failures


def walk_upkeeper(upkeeper, env, work):
    """The updater's window, its server on loopback where nothing answers (it waits)."""
    folder = os.path.join(work, "upkeeper")
    os.makedirs(folder)
    shutil.copy(upkeeper, folder)
    with open(os.path.join(folder, "Config.ini"), "w") as f:
        f.write("[UpdateConfig]\nIP=127.0.0.1\nPort=9\nAppName=Orbivex\nVersion=1\n")
    child = subprocess.Popen([os.path.join(folder, os.path.basename(upkeeper))], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        app, nodes = find_app("Upkeeper", lambda n: any(r == "progress bar" for _, r, _, _, _ in n))
        if app is None:
            print("Upkeeper never showed up on the accessibility bus")
            return 1
        failures = 0
        if not any(r == "frame" and n == "自动升级" for _, r, n, _, _ in nodes):
            print("Upkeeper's window is no frame named by its title")
            failures += 1
        return failures + unnamed_per_window(nodes)
    finally:
        child.terminate()
        try:
            child.wait(10)
        except subprocess.TimeoutExpired:
            child.kill()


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
        app, nodes = find_app("Orbivex", lambda n: any(
            r == "push button" and name == "Check the answer" and "document web" in p
            for p, r, name, _, _ in n))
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
        failures += unnamed_per_window(nodes)
        buttons = sum(1 for _, r, _, s, _ in nodes if r == "push button" and s)
        print(f"{buttons} shown push buttons")
        if len(sys.argv) > 2:
            failures += walk_upkeeper(sys.argv[2], env, work)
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
