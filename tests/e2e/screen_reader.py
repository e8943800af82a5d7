"""Reads the running Kranter window from outside, as a screen reader does:
over AT-SPI on the session bus, with keys typed by xdotool. Exits non-zero
with a message at the first thing a reader would miss."""
import re
import subprocess
import sys
import time

import pyatspi

SKIP_INSIDE = {"list", "table", "combo box"}  # their many items are read on demand


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(what, find, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.2)
    fail(what)


def walk(node, skip_inside=True):
    yield node
    if skip_inside and node.getRoleName() in SKIP_INSIDE:
        return
    for child in node:
        if child is not None:
            yield from walk(child, skip_inside)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Kranter":
            return app
    return None


def frame():
    app = application()
    if app is None:
        return None
    return next((c for c in app if c is not None and c.getRoleName() == "frame" and c.name.startswith("Kranter")), None)


def find(root, role, name=None):
    return next((n for n in walk(root) if n.getRoleName() == role and (name is None or n.name == name)), None)


def focused(root):
    # The current tab reads as focused whether or not its bar has the focus,
    # so the bar itself tells; a hidden view's page may think it has focus.
    def shown(node):
        yield node
        if node.getRoleName() in ("list", "combo box") or node.name == "Berichten":
            return
        # A page keeps its focused box when the view itself has lost the focus.
        if node.name == "Pagina" and not node.getState().contains(pyatspi.STATE_FOCUSED):
            return
        for child in node:
            if child is not None and child.getState().contains(pyatspi.STATE_SHOWING):
                yield from shown(child)
    # The deepest focused node: the web view is focused while a box in its
    # page is.
    last = None
    for node in shown(root):
        if node.getRoleName() != "page tab" and node.getState().contains(pyatspi.STATE_FOCUSED):
            last = node
    return last


def focused_cell(table):
    if not table.getState().contains(pyatspi.STATE_SHOWING):
        return None
    grid = table.queryTable()
    for row in range(min(grid.nRows, 50)):
        cell = grid.getAccessibleAt(row, 0)
        if cell.getState().contains(pyatspi.STATE_FOCUSED):
            return cell
    return None


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)
    time.sleep(0.3)


def main():
    window = wait_for("no frame named Kranter on the accessibility bus", frame)

    table = wait_for("no table named Berichten", lambda: find(window, "table", "Berichten"))
    grid = table.queryTable()
    headers = [grid.getColumnHeader(c).name for c in range(grid.nColumns)]
    if headers != ["onderwerp", "categorie", "voorkeur"]:
        fail("the list's columns read %r" % headers)
    rows = wait_for("the list has no rows after a refresh", lambda: grid.nRows)
    for row in range(min(rows, 20)):
        share = grid.getAccessibleAt(row, 2).name
        if not re.fullmatch(r"\d+%", share):
            fail("voorkeur of row %d reads %r" % (row, share))
        if not grid.getAccessibleAt(row, 0).name:
            fail("headline of row %d has no text" % row)
    for node in walk(window):
        if node.name in ("cat", "nummer"):
            fail("a hidden column is exposed: %s %r" % (node.getRoleName(), node.name))

    banner = find(window, "image", "Banner van de sponsor")
    if banner is None:
        fail("no picture named 'Banner van de sponsor'")
    action = banner.queryAction()
    if [action.getName(i) for i in range(action.nActions)] != ["klikken"]:
        fail("the banner's actions are not ['klikken']")
    progress = find(window, "progress bar")
    if progress is None or progress.queryValue().maximumValue != 9:
        fail("the progress bar shows no value from 0 to 9")
    if find(window, "label", str(rows)) is None:
        fail("no label reads the count %d" % rows)
    if find(window, "push button", "Markeer alles als niet interessant") is None:
        fail("the mark-all button has no name")

    # The options page, by its accelerator, then Tab through its controls.
    key("alt+o")
    expected = ["Lettergrootte", "Achtergrondkleur", "Proxy Server", "Proxy Port", "Proxy Username",
                "Proxy Password", "Meldingen bij nieuwe berichten", "Banner van de sponsor"]
    seen = []
    for _ in range(len(expected) + 3):
        key("Tab")
        node = focused(window)
        seen.append((node.getRoleName(), node.name) if node else None)
    names = [s[1] for s in seen if s]
    at = [names.index(n) if n in names else -1 for n in expected]
    if -1 in at or at != sorted(at) or at[-1] - at[0] != len(expected) - 1:
        fail("Tab on the options page reached %r" % seen)
    roles = dict((s[1], s[0]) for s in seen if s)
    if roles["Proxy Password"] != "password text" or roles["Lettergrootte"] != "combo box":
        fail("roles on the options page: %r" % roles)

    # The categories page: every box named after its category.
    key("alt+c")

    def named_boxes():
        document = find(window, "document web")
        boxes = [n for n in walk(document, False) if n.getRoleName() == "check box"] if document else []
        return boxes if boxes and all(b.name for b in boxes) else None

    boxes = wait_for("the categories page's check boxes have no names", named_boxes)
    for b in boxes:
        if re.fullmatch(r"c\d+", b.name):
            fail("a check box is named by its form name %r" % b.name)

    def in_page(node):
        while node is not None:
            if node.getRoleName() == "document web":
                return True
            node = node.parent
        return False

    # Into the page with Tab, out of it with Ctrl+Tab.
    trail = []
    for _ in range(10):
        node = focused(window)
        trail.append((node.getRoleName(), node.name) if node else None)
        if node is not None and in_page(node):
            break
        key("Tab")
    else:
        fail("Tab never reached the categories page: %r" % trail)
    key("ctrl+Tab")
    node = focused(window)
    if node is None or in_page(node):
        fail("Ctrl+Tab did not leave the web view")
    left_to = (node.getRoleName(), node.name)

    # Alt with a tab's letter leaves the page too: back in, then to "Nieuw",
    # where the list's current cell has the focus.
    key("shift+Tab")
    if not in_page(focused(window) or window):
        key("ctrl+shift+Tab")
    key("alt+n")
    node = wait_for("Alt+N from the page did not focus the list",
                    lambda: (lambda n: n if n is not None and n.getRoleName() == "table cell" and
                             n.parent.name == "Berichten" else None)(focused_cell(table)))
    print("screen reader: ok (%d rows, %d named boxes, focus after the page: %s %r)"
          % (rows, len(boxes), left_to[0], left_to[1]))


main()
