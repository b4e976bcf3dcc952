"""The launcher as a screen reader meets it, over AT-SPI.

Run by tests/AccessibilitySessionTest.sh inside an X server and a D-Bus session
of its own, with the accessibility bus started on demand. It starts the
launcher in a copy of the demo, gives its window the keyboard focus, presses
Down through the whole list and checks that each press moves the
accessibility focus to the row of the next game, named by the game's name; it
then opens the add-entry, settings and version windows and checks their roles
and the names of their controls. It prints the tree of each window (the role
and name of each control) as the screen reader reads it.

    python3 AccessibilitySession.py LAUNCHER DEMO_DIR

Exits 0 when all holds, 1 when something does not, 77 when the accessibility
bus cannot be reached here.
"""

import ctypes
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

SKIP = 77
XK_DOWN = 0xFF54
REVERT_TO_PARENT = 2

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def pump(seconds):
    """Runs the event loop, which delivers the AT-SPI events, for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def wait_for(condition, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pump(0.05)
        found = condition()
        if found:
            return found
    return condition()


def demo_names(demo):
    """The games' names, in the catalogue's order (its code page is 932)."""
    with open(os.path.join(demo, "QVT.CSV"), "rb") as f:
        text = f.read().decode("cp932")
    return [m.group(1) for m in re.finditer(r'^"([^"]*)"', text, re.MULTILINE)]


def role(node):
    return node.getRoleName()


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def labelled_by(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def print_tree(node, depth=0):
    """Role and name of each control; a list's rows are counted, not listed."""
    line = "  " * depth + "%s %r" % (role(node), node.name)
    labels = labelled_by(node)
    if labels:
        line += " labelled by %s" % ", ".join(repr(n) for n in labels)
    if role(node) == "list":
        print(line + " (%d rows)" % node.childCount)
        return
    print(line)
    for child in children(node):
        print_tree(child, depth + 1)


def find_all(node, wanted_role):
    found = [node] if role(node) == wanted_role else []
    if role(node) != "list":
        for child in children(node):
            found += find_all(child, wanted_role)
    return found


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press"))


def focus_x_window(title):
    """Gives the X window of that title the keyboard focus, as a window manager
    would when the window opens; the X server of the test has none."""
    out = subprocess.run(["xwininfo", "-name", title, "-int"], capture_output=True, text=True)
    found = re.search(r"Window id: (\d+)", out.stdout)
    if not found:
        return False
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    display = x11.XOpenDisplay(None)
    if not display:
        return False
    x11.XSetInputFocus(ctypes.c_void_p(display), ctypes.c_ulong(int(found.group(1))),
                       REVERT_TO_PARENT, ctypes.c_ulong(0))
    x11.XCloseDisplay(ctypes.c_void_p(display))
    return True


def main():
    launcher, demo = sys.argv[1], sys.argv[2]
    names = demo_names(demo)
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        desktop.childCount
    except Exception as error:  # no accessibility bus: nothing to read the tree with
        print("AccessibilitySessionTest: the accessibility bus cannot be reached (%s); skipped"
              % error)
        return SKIP

    # What a screen reader hears: the objects that get the focus, in order.
    focused = []

    def on_focus(event):
        if event.detail1 == 1 and role(event.source) == "list item":
            focused.append(event.source.name)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")

    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.pop("WAYLAND_DISPLAY", None)
    launched = subprocess.Popen([launcher], cwd=demo, env=env)
    try:
        def application():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == "TarvixLauncher" and app.childCount > 0:
                    return app
            return None

        app = wait_for(application, 30)
        if not check(app is not None, "the launcher is on the accessibility bus"):
            return 1
        frame = app.getChildAtIndex(0)
        check(role(frame) == "frame" and frame.name == "Q.V.T", "the main window is a frame, Q.V.T")
        lists = find_all(frame, "list")
        if not check(len(lists) == 1, "the main window has one list"):
            return 1
        check(lists[0].name == "ゲーム一覧", "the game list is named ゲーム一覧")
        check(lists[0].childCount == len(names),
              "the list has the catalogue's %d games" % len(names))

        if not check(focus_x_window("Q.V.T"), "the main window has the keyboard focus"):
            return 1
        check(wait_for(lambda: focused) and focused[-1] == names[0],
              "with the focus on the list, its first row is heard: %r" % names[0])
        # The first Down selects the first row, the focus's current one; each
        # one after moves a row.
        for i, name in enumerate(names):
            before = len(focused)
            pyatspi.Registry.generateKeyboardEvent(XK_DOWN, None, pyatspi.KEY_SYM)
            wait_for(lambda: len(focused) > before, 10)
            pump(0.2)
            heard = focused[before:]
            check(len(heard) >= 1 and heard[-1] == name,
                  "Down %d: %r (heard %s)" % (i + 1, name, ", ".join(repr(h) for h in heard)))

        print("\nThe main window:")
        print_tree(frame)

        # The other windows, opened as the user would, through the button and
        # the menu items, each pressed through its accessible action.
        buttons = {b.name: b for b in find_all(frame, "push button")}
        items = {m.name: m for m in find_all(frame, "menu item")}
        for name in ["ｹﾞｰﾑ情報の編集(E)", "ｹﾞｰﾑの削除(D)", "ﾛﾑﾌｫﾙﾀﾞから追加(A)"]:
            check(name in items, "the menu item %s is heard (items: %s)" % (name, sorted(items)))
        press(buttons["CSVに書き込み"])
        press(items["ｵﾌﾟｼｮﾝ設定(S)"])
        press(items["ﾊﾞｰｼﾞｮﾝ情報(A)"])
        # The edit form of the game the Down keys selected.
        press(items["ｹﾞｰﾑ情報の編集(E)"])

        def dialogs():
            found = {}
            for window in children(app):
                if role(window) == "dialog":
                    found[window.name] = window
            return found if len(found) == 4 else None

        opened = wait_for(dialogs, 10) or {}
        expected = {
            "Q.V.T.設定": {
                "text": ["Tarvixディレクトリ", "ロムディレクトリ", "画像ディレクトリ"],
                "push button": ["Tarvixディレクトリを参照", "ロムディレクトリを参照",
                                "画像ディレクトリを参照", "設定保存"],
            },
            "CSVファイルへのロム情報追加": {
                "text": ["ゲーム名", "メーカー", "ジャンル", "ロム名"],
                "push button": ["書き込み！！"],
            },
            "ゲーム情報の編集": {
                "text": ["ゲーム名", "メーカー", "ジャンル", "ロム名"],
                "push button": ["書き込み！！"],
            },
        }
        versions = [n for n in opened if n.endswith("のﾊﾞｰｼﾞｮﾝ情報")]
        check(len(versions) == 1, "the version window is a dialog")
        for title, controls in expected.items():
            window = opened.get(title)
            if not check(window is not None, "the window %s is a dialog" % title):
                continue
            for kind, wanted in controls.items():
                got = [c.name for c in find_all(window, kind)]
                check(got == wanted, "%s: each %s named %s (got %s)" % (title, kind, wanted, got))
            for box in find_all(window, "text"):
                check(labelled_by(box) == [box.name],
                      "%s: the box %r is labelled by its caption" % (title, box.name))
        for title in ["CSVファイルへのロム情報追加", "ゲーム情報の編集", "Q.V.T.設定"] + versions:
            if title in opened:
                print("\nThe window %s:" % title)
                print_tree(opened[title])
    finally:
        launched.terminate()
        launched.wait()

    print()
    if failures:
        print("AccessibilitySessionTest: %d failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
