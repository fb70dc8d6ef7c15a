"""Helpers of the scenarios: the real fxn7 driven from outside, the way a person or a screen
reader does it.

A scenario runs under run.sh (a private HOME, a virtual X display, a session bus of its own).
It starts the accessibility bus (`start_bus`), starts the program (`Program`), finds controls by
role and accessible name on the bus (`find`, waiting until they show), presses them through their
accessible action or clicks them with the pointer (XTest through xdotool), types real keys, reads
texts and tree items back, takes screenshots, and closes the program by its own command.

Every helper that waits fails the scenario with what it waited for; `fail` ends it with a reason.
"""

import os
import re
import struct
import subprocess
import sys
import time
import traceback
import zlib

import pyatspi

# A step answers as soon as it comes true; the bound only matters on a slow, busy machine (a
# step waited 20 s for a button there once) or when the scenario fails.
DEFAULT_TIMEOUT = 45.0
POLL = 0.2


class ScenarioFailure(Exception):
    """A step that did not come true; the scenario fails with its text."""


def fail(reason):
    raise ScenarioFailure(reason)


def output_dir():
    """Where screenshots and the program's logs go (kept after the run)."""
    path = os.environ.get("FXN_SCENARIO_OUT") or os.path.join(os.getcwd(), "scenario-out")
    os.makedirs(path, exist_ok=True)
    return path


def fxn7_path():
    bin_dir = os.environ.get("FXN_BIN_DIR")
    if not bin_dir:
        fail("FXN_BIN_DIR is not set: the scenario does not know where fxn7 is")
    path = os.path.join(bin_dir, "fxn7")
    if not os.access(path, os.X_OK):
        fail("fxn7 is not built: " + path)
    return path


def _dbus(*args, timeout=20):
    return subprocess.run(["dbus-send", "--session", "--print-reply"] + list(args),
                          capture_output=True, text=True, timeout=timeout)


def start_bus():
    """Starts the accessibility bus on the session bus and turns accessibility on; fails the
    scenario with the reason when the bus cannot start."""
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        fail("the accessibility bus cannot be started: no session bus (run the scenario through "
             "run.sh, which starts one with dbus-run-session)")
    try:
        r = _dbus("--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress")
    except (OSError, subprocess.TimeoutExpired) as e:
        fail("the accessibility bus cannot be started: %s" % e)
    if r.returncode != 0 or "unix:" not in r.stdout:
        fail("the accessibility bus cannot be started: " + (r.stderr.strip() or r.stdout.strip()))
    _dbus("--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
          "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true")
    try:
        pyatspi.Registry.getDesktop(0)
    except Exception as e:  # the registry did not answer
        fail("the accessibility registry does not answer: %s" % e)


def wait_for(what, probe, timeout=DEFAULT_TIMEOUT):
    """Polls probe() until it answers something true; fails naming what was awaited."""
    end = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except ScenarioFailure:
            raise
        except Exception as e:  # an object went away while it was looked at: try again
            last_error = e
        if time.monotonic() > end:
            detail = " (last error: %s)" % last_error if last_error else ""
            fail("timed out after %.0f s waiting for %s%s" % (timeout, what, detail))
        time.sleep(POLL)


def _showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def _children(acc):
    try:
        return [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except Exception:
        return []


def walk(root, showing_only=True):
    """Every accessible below root (root included), breadth first; hidden branches skipped."""
    queue = [root]
    while queue:
        acc = queue.pop(0)
        if acc is None:
            continue
        yield acc
        for child in _children(acc):
            if child is not None and (not showing_only or _showing(child)):
                queue.append(child)


def dump(root, depth=0, out=None, showing_only=True):
    """The tree below root as indented lines "role 'name'" (for writing a scenario)."""
    lines = out if out is not None else []
    lines.append("  " * depth + describe(root))
    for child in _children(root):
        if child is not None and (not showing_only or _showing(child)):
            dump(child, depth + 1, lines, showing_only)
    return "\n".join(lines) if out is None else lines


def describe(acc):
    try:
        return "%s %r" % (acc.getRoleName(), acc.name)
    except Exception:
        return "(gone)"


def matches(acc, role=None, name=None, contains=None):
    try:
        if role is not None and acc.getRoleName() != role:
            return False
        if name is not None and acc.name != name:
            return False
        if contains is not None and contains not in (acc.name or ""):
            return False
        return True
    except Exception:
        return False


def find_all(root, role=None, name=None, contains=None, showing_only=True):
    return [a for a in walk(root, showing_only) if matches(a, role, name, contains)]


def find(root, role=None, name=None, contains=None, timeout=DEFAULT_TIMEOUT):
    """The first showing accessible below root with that role name ("push button", "text",
    "table cell", ...) and accessible name (exact, or containing a part), waited for."""
    what = "%s named %r" % (role or "a control", name if name is not None else contains)
    return wait_for(what, lambda: next(iter(find_all(root, role, name, contains)), None),
                    timeout)


def press(acc, action=None):
    """Runs an accessible action (the first, or the one named) and returns at once."""
    actions = acc.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if not names:
        fail("%s has no action" % describe(acc))
    index = 0
    if action is not None:
        if action not in names:
            fail("%s has no action %r (it has %s)" % (describe(acc), action, names))
        index = names.index(action)
    actions.doAction(index)


def center(acc):
    x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if w <= 0 or h <= 0:
        fail("%s has no size on screen" % describe(acc))
    return x + w // 2, y + h // 2


def xdotool(*args):
    r = subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True,
                       timeout=30)
    if r.returncode != 0:
        fail("xdotool %s: %s" % (" ".join(map(str, args)), r.stderr.strip()))


def click(acc, button=1, double=False):
    """A real pointer click in the middle of the control (XTest)."""
    x, y = center(acc)
    xdotool("mousemove", "--sync", x, y)
    xdotool("click", "--repeat", 2 if double else 1, button)


def key(*keys):
    """Real key presses (XTest), in xdotool's names: "ctrl+a", "Return", "F2"."""
    for k in keys:
        xdotool("key", "--clearmodifiers", k)
        time.sleep(0.05)


def type_text(text):
    """Types a text with real key presses into the focused control."""
    xdotool("type", "--delay", 15, text)


def shown_windows(program):
    """The ids of the program's X windows shown now, pop-up menus and drop-down lists included
    (the accessibility bus does not list those)."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.process.pid)],
                       capture_output=True, text=True, timeout=30)
    return set(r.stdout.split())


def open_popup(program, action, what, timeout=DEFAULT_TIMEOUT):
    """Runs action (the click or key that opens a pop-up menu or list) and waits until a new
    window of the program shows: keys meant for the pop-up that come before it is up go to the
    window below it, and a busy machine can take seconds to show it."""
    before = shown_windows(program)
    action()
    return wait_for(what, lambda: shown_windows(program) - before, timeout)


def text_of(acc):
    """The whole text of a control through the accessibility text interface."""
    t = acc.queryText()
    return t.getText(0, t.characterCount)


def focused(acc):
    return acc.getState().contains(pyatspi.STATE_FOCUSED)


def tree_items(tree):
    """The captions of the rows of a tree or list as the bus shows them, top to bottom."""
    roles = ("table cell", "tree item", "list item")
    return [a.name for a in walk(tree) if a is not tree and a.getRoleName() in roles]


class Listener:
    """The program's accessibility events of a kind ("object:text-changed" and its "insert" and
    "delete" details) as a screen reader hears them: `events` holds (type, offset, length, text)
    of each, in order; `pump` delivers those that came (the bus's events reach the scenario on
    its main loop). `only` keeps the events of the controls of that accessible name. A listener
    made before the program starts (program None, set later with `listen_to`) is known to it
    from its start."""

    def __init__(self, program, event_type, only=None):
        from gi.repository import GLib
        self._context = GLib.MainContext.default()
        self._program = program
        self._only = only
        self.events = []
        self._callback = self._heard
        self._type = event_type
        pyatspi.Registry.registerEventListener(self._callback, event_type)

    def _heard(self, event):
        try:
            if self._program is None or event.source.get_process_id() != self._program.process.pid:
                return
            if self._only is not None and event.source.name != self._only:
                return
        except Exception:
            return
        self.events.append((event.type, event.detail1, event.detail2, event.any_data))

    def listen_to(self, program):
        self._program = program

    def pump(self):
        while self._context.pending():
            self._context.iteration(False)
        return self.events

    def wait(self, what, probe, timeout=DEFAULT_TIMEOUT):
        """Waits until probe(events) answers true, delivering events meanwhile."""
        return wait_for(what, lambda: probe(self.pump()), timeout)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._callback, self._type)


def screenshot(name):
    """The whole virtual screen as <output>/<name>.png; answers the path. Xvfb's root image
    leaves a dialog black, so every shown top-level window is read on its own and laid over
    the root image, the lowest first."""
    path = os.path.join(output_dir(), name + ".png")
    width, height, rows = _xwd_rgb(_xwd(["-root"]))
    for wid, left, top in reversed(_top_level_windows()):
        raw = _xwd(["-id", wid])
        if not raw:
            continue  # not shown
        w, h, window_rows = _xwd_rgb(raw)
        first, last = max(0, -left), min(w, width - left)
        if first >= last:
            continue
        for y in range(max(0, -top), min(h, height - top)):
            rows[top + y][3 * (left + first):3 * (left + last)] = \
                window_rows[y][3 * first:3 * last]
    _write_png(path, width, height, rows)
    return path


def _xwd(args):
    """An X window dump of the root or of a window; empty when the window is not shown."""
    done = subprocess.run(["xwd", "-silent"] + args, capture_output=True, timeout=30)
    return done.stdout if done.returncode == 0 and len(done.stdout) > 100 else b""


def _top_level_windows():
    """The root's children as (id, left, top), the topmost first, as xwininfo lists them."""
    out = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True,
                         timeout=30).stdout
    found = []
    for line in out.splitlines():
        match = re.match(r"\s*(0x[0-9a-f]+) .*\s(\d+)x(\d+)[+-]\d+[+-]\d+\s+([+-]\d+)([+-]\d+)\s*$",
                         line)
        if match and int(match.group(2)) > 3 and int(match.group(3)) > 3:
            found.append((match.group(1), int(match.group(4)), int(match.group(5))))
    return found


def _xwd_rgb(raw):
    """The width, height and RGB rows (bytearrays) of an X window dump."""
    header = struct.unpack(">25I", raw[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits_per_pixel, bytes_per_line, ncolors = header[11], header[12], header[19]
    byte_order = header[7]
    step = bits_per_pixel // 8
    if step not in (3, 4):
        fail("screenshot: %d bits per pixel is not read" % bits_per_pixel)
    data = raw[header_size + 12 * ncolors:]
    rows = []
    for y in range(height):
        line = data[y * bytes_per_line:y * bytes_per_line + step * width]
        rgb = bytearray(3 * width)
        if byte_order == 0:  # least significant byte first: B G R (x)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::step], line[1::step], line[0::step]
        else:
            first = step - 3
            rgb[0::3], rgb[1::3], rgb[2::3] = (line[first::step], line[first + 1::step],
                                               line[first + 2::step])
        rows.append(rgb)
    return width, height, rows


def _write_png(path, width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(b"\0" + bytes(r) for r in rows), 6)))
        f.write(chunk(b"IEND", b""))


def dark_desktop(scale=2):
    """The environment of a program on a dark desktop at a scale: the scenarios' dark style
    (Fusion with a dark palette, built beside fxn7) and Qt's scale factor."""
    plugins = os.path.join(os.path.dirname(fxn7_path()), "scenario-plugins")
    if not os.path.isdir(os.path.join(plugins, "styles")):
        fail("the scenarios' dark style is not built: " + plugins)
    return {"QT_PLUGIN_PATH": plugins, "QT_STYLE_OVERRIDE": "FxnDark",
            "QT_SCALE_FACTOR": str(scale)}


def pixels(png_path):
    """The width, height and RGB rows of a PNG written by `screenshot`."""
    with open(png_path, "rb") as f:
        data = f.read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = 3 * width + 1
    return width, height, [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]


def luminance(rgb):
    def channel(c):
        c /= 255.0
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def text_contrast(png_path, box):
    """The background colour of a box of a screenshot (its most frequent colour), the colour of
    its text (the most frequent of the colours that stand apart from it: the glyphs' cores; their
    anti-aliased edges are spread over many shades) and their contrast ratio (1 to 21)."""
    width, height, rows = pixels(png_path)
    # The part of the box on the screen.
    x0, y0 = max(0, box[0]), max(0, box[1])
    x1, y1 = min(width, box[0] + box[2]), min(height, box[1] + box[3])
    if x1 <= x0 or y1 <= y0:
        fail("the box %r is off the screenshot %s" % (box, png_path))
    counts = {}
    for y in range(y0, y1):
        row = rows[y]
        for x in range(x0, x1):
            rgb = (row[3 * x], row[3 * x + 1], row[3 * x + 2])
            counts[rgb] = counts.get(rgb, 0) + 1
    background = max(counts, key=counts.get)
    lb = luminance(background)
    def distance(c):
        return sum(abs(a - b) for a, b in zip(c, background))
    inks = [c for c in counts if distance(c) > 60]
    ink = max(inks, key=counts.get) if inks else background
    li = luminance(ink)
    return background, ink, (max(lb, li) + 0.05) / (min(lb, li) + 0.05)


_programs = []


class Program:
    """One run of the real fxn7 with the given arguments; its console goes to a log file. A
    run still going when the scenario ends is killed."""

    def __init__(self, *args, log_name="fxn7", env=None):
        self.log_path = os.path.join(output_dir(), log_name + ".log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen([fxn7_path()] + list(args), stdout=self.log,
                                        stderr=subprocess.STDOUT,
                                        env=dict(os.environ, **(env or {})))
        self._app = None
        _programs.append(self)

    def app(self, timeout=DEFAULT_TIMEOUT):
        """The program's application object on the bus."""
        if self._app is not None:
            return self._app

        def probe():
            if self.process.poll() is not None:
                fail("fxn7 ended with %d before it showed (log: %s)" %
                     (self.process.returncode, self.log_path))
            desktop = pyatspi.Registry.getDesktop(0)
            for app in _children(desktop):
                try:
                    if app is not None and app.get_process_id() == self.process.pid:
                        return app
                except Exception:
                    continue
            return None

        self._app = wait_for("fxn7 on the accessibility bus", probe, timeout)
        return self._app

    def window(self, role="frame", name=None, contains=None, timeout=DEFAULT_TIMEOUT):
        """A top-level window of the program (the main window is a "frame", dialogs "dialog")."""
        app = self.app()
        what = "a window %s named %r" % (role, name if name is not None else contains)
        return wait_for(what, lambda: next(
            (w for w in _children(app) if w is not None and matches(w, role, name, contains)),
            None), timeout)

    def windows(self, role=None):
        """The program's top-level windows shown now (of a role)."""
        return [w for w in _children(self.app()) if w is not None and _showing(w) and
                matches(w, role)]

    def find(self, role=None, name=None, contains=None, timeout=DEFAULT_TIMEOUT):
        """A showing control anywhere in the program's windows."""
        return find(self.app(), role, name, contains, timeout)

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            fail("fxn7 did not end within %.0f s" % timeout)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()


def choose_exit(program):
    """File, then Exit, both pressed through the bus: a pointer click on "File" lands on whatever
    window the X server stacked over it last (a dialog just closed, another program at one place)."""
    press(program.find("push button", "File"))
    press(program.find("push button", "Exit"))


def answer_no(program):
    """Presses No in the question the program asks now (to save changes before it goes)."""
    box = wait_for("the program's question", lambda: next(
        (w for w in program.windows() if find_all(w, "push button", contains="No")), None))
    button = find(box, "push button", contains="No")
    try:
        press(button)
    except Exception:  # the program ended before it answered the action
        pass


def exit_program(program, timeout=60):
    """Closes the program by the window's own command and checks it ended cleanly."""
    choose_exit(program)
    code = program.wait_exit(timeout)
    check(code == 0, "fxn7 ended with %d (log: %s)" % (code, program.log_path))


def fill_new_project(program, topics=(), title=None):
    """The open "New project..." dialog filled: the title when given, the table of contents one
    topic a line (none: empty), then "Create project"."""
    dialog = program.window("dialog", "New project...")
    if title is not None:
        field = find(dialog, "text", "Project title :")
        click(field)
        key("ctrl+a")
        type_text(title)
        wait_for("the title in the dialog", lambda: text_of(field) == title)
    outline = find(dialog, "text", "Table of contents :")
    click(outline)
    key("ctrl+a", "Delete")
    for i, caption in enumerate(topics):
        if i:
            key("Return")
        type_text(caption)
    wait_for("the table of contents in the dialog",
             lambda: [l.strip() for l in text_of(outline).split("\n") if l.strip()] == list(topics))
    click(find(dialog, "push button", "Create project"))


def save_project_as(program, path):
    """Ctrl+S on an unsaved project: the path typed into the save dialog, Return, and the file there."""
    key("ctrl+s")
    dialog = program.window("dialog", contains="Save")
    click(find(dialog, "text", contains="ile name"))
    key("ctrl+a")
    type_text(path)
    key("Return")
    wait_for("the saved project file", lambda: os.path.isfile(path))
    wait_for("the save dialog to close", lambda: not program.windows("dialog"))


def run_script(*args, timeout=120):
    """A headless fxn7 run (`fxn7 <project> script -execute=...`); answers its console output."""
    r = subprocess.run([fxn7_path()] + list(args), capture_output=True, text=True,
                       timeout=timeout, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if r.returncode != 0:
        fail("fxn7 %s answered %d: %s" % (" ".join(args), r.returncode, r.stdout + r.stderr))
    return r.stdout


def build(project, build_name, output, timeout=300):
    """A headless build of one of the project's builds into `output` (`fxn7 <project> build
    -only=<name> -output=<name>:<output>`); the scenario fails when it does not succeed."""
    r = subprocess.run([fxn7_path(), project, "build", "-only=" + build_name,
                        "-output=%s:%s" % (build_name, output)], capture_output=True, text=True,
                       timeout=timeout, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    check(r.returncode == 0, "the build %r answered %d: %s" % (build_name, r.returncode,
                                                              r.stdout + r.stderr))


def check(condition, reason):
    if not condition:
        fail(reason)


def check_equal(actual, expected, what):
    if actual != expected:
        fail("%s: expected %r, read %r" % (what, expected, actual))


def main(scenario):
    """Runs a scenario function with the bus started; any failure ends the run with 1 and its
    reason (and a screenshot of the moment)."""
    try:
        start_bus()
        scenario()
    except Exception as e:
        try:
            print("screenshot at failure: " + screenshot("failure"))
        except Exception:
            pass
        if not isinstance(e, ScenarioFailure):
            traceback.print_exc()
        print("SCENARIO FAILED: %s" % e)
        sys.exit(1)
    finally:
        for p in _programs:
            p.kill()
    print("scenario passed")
