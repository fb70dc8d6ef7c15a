"""A project opens where the author left it: a project of three chapters made by `fxn7 script`
opened for the first time shows its first topic with the contents unfolded, in a window that
takes most of the screen; the author folds a chapter, picks a topic of another one, moves and
sizes the window and widens the contents panel with real pointer moves, and leaves by File >
Exit without any question (nothing was changed that needs saving); started again on the project,
the window stands where it was left, with the same panel width, the chapter still folded and the
topic picked in the editor."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402
import new_project  # noqa: E402

CHAPTERS = [("Arrival", ["Customs", "Moorings"]), ("Services", ["Fuel", "Water"]),
            ("Departure", ["Weather", "Clearance"])]
FOLDED = "Services"
PICKED = "Clearance"
PLACE = (120, 90, 1180, 780)  # left, top, width, height


def text(caption):
    return "Text of %s." % caption


# The picked topic holds a table wider than the editor: it must not squeeze the contents panel.
WIDE_TABLE = "<table><tr>%s</tr></table>" % "".join(
    "<td>Wide_column_number_%d_of_the_table</td>" % i for i in range(12))


def content(caption):
    return "<p>%s</p>%s" % (text(caption), WIDE_TABLE if caption == PICKED else "")


def make(project):
    lines = ["FxnProjects.NewProject('%s');" % project.replace("'", "''"),
             "FxnProjects.SetProjectTitle('Harbour guide');"]
    n = 0
    for chapter, topics in CHAPTERS:
        head = n
        for i, caption in enumerate([chapter] + topics):
            lines += [
                "var t%d := FxnTopics.CreateTopic;" % n,
                "FxnTopics.SetTopicCaption(t%d, '%s');" % (n, caption),
                "var ed%d := FxnEditor.CreateTemporaryEditor;" % n,
                "FxnEditor.InsertContentFromHTML(ed%d, '%s');" % (n, content(caption)),
                "FxnEditor.SetAsTopicContent(ed%d, t%d);" % (n, n),
                "FxnEditor.DestroyTemporaryEditor(ed%d);" % n,
            ]
            # The topics of a chapter go under it, last each time.
            if i:
                lines.append("FxnTopics.MoveTopic(t%d, t%d, htamAddChild);" % (n, head))
            n += 1
    lines.append("FxnProjects.SaveProject;")
    fx.run_script("script", "-execute=" + "\n".join(lines))


def main_window_id(program):
    """The X window of the main window: the largest one the program shows."""
    best = None
    for wid in fx.shown_windows(program):
        r = subprocess.run(["xdotool", "getwindowgeometry", wid], capture_output=True, text=True)
        size = [line for line in r.stdout.splitlines() if "Geometry:" in line]
        if not size:
            continue
        w, h = (int(v) for v in size[0].split()[-1].split("x"))
        if best is None or w * h > best[1]:
            best = (wid, w * h)
    if best is None:
        fx.fail("no window of the program is shown")
    return best[0]


def extents(acc):
    return tuple(acc.queryComponent().getExtents(fx.pyatspi.DESKTOP_COORDS))


def editor_shows(program, caption):
    editor = new_project.topic_editor(program)
    fx.wait_for("the topic %r in the editor (read %r)" % (caption, fx.text_of(editor)),
                lambda: fx.text_of(editor).strip().startswith(text(caption)))


def shown_topics(tree):
    return [c for c in fx.tree_items(tree) if c]


def first_time(project):
    program = fx.Program(project, log_name="fxn7-first")
    frame = program.window("frame")
    tree = new_project.toc(program)
    # Its first topic, the contents unfolded.
    editor_shows(program, "Arrival")
    everything = [c for chapter, topics in CHAPTERS for c in [chapter] + topics]
    fx.wait_for("the whole contents unfolded (read %r)" % shown_topics(tree),
                lambda: all(c in shown_topics(tree) for c in everything))
    # The very first start takes most of the 1600 x 1000 screen.
    x, y, w, h = extents(frame)
    fx.check(w >= 1300 and h >= 850, "the first window is %d x %d, not most of the screen" % (w, h))
    fx.screenshot("first-time")

    # The author folds a chapter (Left on it, as in any tree) and picks a topic of another.
    fx.click(fx.find(tree, "table cell", FOLDED))
    editor_shows(program, FOLDED)
    fx.key("Left")
    fx.wait_for("the chapter folded", lambda: "Fuel" not in shown_topics(tree))
    narrow = extents(tree)[2]
    fx.click(fx.find(tree, "table cell", PICKED))
    editor_shows(program, PICKED)
    fx.check(extents(tree)[2] >= narrow - 2, "the wide table squeezed the contents panel from %d "
             "to %d" % (narrow, extents(tree)[2]))

    # Moves and sizes the window, then widens the contents panel by its edge.
    wid = main_window_id(program)
    fx.xdotool("windowmove", "--sync", wid, PLACE[0], PLACE[1])
    fx.xdotool("windowsize", "--sync", wid, PLACE[2], PLACE[3])
    fx.wait_for("the window moved and sized (read %r)" % (extents(frame),),
                lambda: extents(frame) == PLACE)
    before = extents(tree)
    edge_x, edge_y = _panel_edge(program, tree)
    fx.xdotool("mousemove", "--sync", edge_x, edge_y)
    fx.xdotool("mousedown", 1)
    for step in range(1, 11):
        fx.xdotool("mousemove", "--sync", edge_x + 15 * step, edge_y)
    fx.xdotool("mouseup", 1)
    fx.wait_for("the contents panel wider (read %r, was %r)" % (extents(tree), before),
                lambda: extents(tree)[2] >= before[2] + 40)
    width = extents(tree)[2]
    fx.screenshot("as-left")

    # Nothing to save: File > Exit ends the program without a question.
    fx.exit_program(program)
    return width


def _panel_edge(program, tree):
    """A point on the splitter between the contents panel and the topic editor, a few pixels
    right of the tree's frame (halfway to the editor when they stand close)."""
    tx, ty, tw, th = extents(tree)
    ex = extents(new_project.topic_editor(program))[0]
    right = tx + tw
    return (right + 3 if ex - right > 12 else (right + ex) // 2), ty + th // 2


def again(project, width):
    program = fx.Program(project, log_name="fxn7-again")
    frame = program.window("frame")
    tree = new_project.toc(program)
    editor_shows(program, PICKED)
    fx.wait_for("the window where it was left (read %r)" % (extents(frame),),
                lambda: extents(frame) == PLACE)
    fx.check(abs(extents(tree)[2] - width) <= 4,
             "the contents panel is %d wide, it was left %d wide" % (extents(tree)[2], width))
    shown = shown_topics(tree)
    fx.check("Fuel" not in shown and "Water" not in shown and FOLDED in shown,
             "the folded chapter is open again: %r" % shown)
    fx.check("Weather" in shown and PICKED in shown, "the picked topic's chapter: %r" % shown)
    cell = fx.find(tree, "table cell", PICKED)
    fx.check(cell.getState().contains(fx.pyatspi.STATE_SELECTED),
             "the picked topic is not selected in the contents")
    fx.screenshot("started-again")

    # Closed, the welcome page lists it with its folder and when it was opened; a click only
    # selects it, Enter opens it.
    fx.press(program.find("push button", "File"))
    # The File page's Close, beside its Exit (a panel's title bar has a "Close" button too).
    commands = program.find("push button", "Exit").parent
    fx.press(fx.find(commands, "push button", "Close"))
    fx.wait_for("the project closed", lambda: not fx.find_all(program.app(), "tree",
                                                                "Table of contents"))
    fx.key("Escape")  # the File page goes, the welcome page is under it
    welcome = program.find("list", "Recent Projects")
    entry = fx.find(welcome, "list item", contains="harbour.fxn")
    fx.check("~/Documents" in entry.name and "opened today at" in entry.name,
             "the recent project's entry: %r" % entry.name)
    fx.screenshot("welcome")
    fx.click(entry)
    fx.key("Return")
    editor_shows(program, PICKED)
    fx.exit_program(program)


def scenario():
    project = os.path.join(os.environ["HOME"], "Documents", "harbour.fxn")
    make(project)
    width = first_time(project)
    again(project, width)


if __name__ == "__main__":
    fx.main(scenario)
