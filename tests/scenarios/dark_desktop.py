"""The window on a dark desktop at 1280 x 800 and scale 2 (the scenarios' dark style: Fusion with a
dark palette): a saved project of one topic with a Markdown build, made by `fxn7 script`; the
topic editor shows its text readable (light text on dark, or the page's light colour with dark
text; never black on dark); "Generate help" runs the build, whose summary in the log draws its
text; the build leaves the project unmodified (Save stays disabled, File > Exit asks nothing).
Each window is kept as a screenshot, the options dialog and the welcome page too."""
# screen: 1280x800

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402
import new_project  # noqa: E402

TEXT = "Boats moor at the east quay."
SCALE = 2

MAKE_PROJECT = """
FxnProjects.NewProject('%(project)s');
FxnProjects.SetProjectTitle('Harbour guide');
FxnBuilds.DeleteAllBuilds;
var t := FxnTopics.CreateTopic;
FxnTopics.SetTopicCaption(t, 'Arrival');
var ed := FxnEditor.CreateTemporaryEditor;
FxnEditor.InsertContentFromHTML(ed, '<p>%(text)s</p><p>%(text)s</p><p>%(text)s</p>');
FxnEditor.SetAsTopicContent(ed, t);
FxnEditor.DestroyTemporaryEditor(ed);
var b := FxnBuilds.CreateBuild;
FxnBuilds.SetBuildKind(b, 'markdown');
FxnBuilds.SetBuildName(b, 'Notes');
FxnBuilds.SetBuildEnabled(b, True);
FxnBuilds.SetBuildOutput(b, '%(output)s');
FxnProjects.SaveProject;
"""


def extents(acc):
    return tuple(acc.queryComponent().getExtents(fx.pyatspi.DESKTOP_COORDS))


def on_screen(box):
    """A box the bus gives in the program's own pixels as pixels of the screen: at scale 2 the
    bridge reports Qt's device-independent pixels."""
    return tuple(int(v * SCALE) for v in box)


def check_readable(shot, box, what):
    """The box of the screenshot shows text that stands out from its background."""
    background, ink, ratio = fx.text_contrast(shot, box)
    print("%s: background %r, text %r, contrast %.1f" % (what, background, ink, ratio))
    fx.check(ratio >= 4.5, "%s: text %r on %r (contrast %.1f) is not readable" %
             (what, ink, background, ratio))


def scenario():
    home = os.environ["HOME"]
    project = os.path.join(home, "Documents", "harbour.fxn")
    output = os.path.join(home, "out", "notes", "index.md")
    fx.run_script("script", "-execute=" + MAKE_PROJECT % {
        "project": project.replace("'", "''"), "text": TEXT, "output": output})

    program = fx.Program(project, log_name="fxn7-dark", env=fx.dark_desktop(SCALE))
    program.window("frame")
    editor = new_project.topic_editor(program)
    fx.wait_for("the topic in the editor", lambda: TEXT in fx.text_of(editor))
    # The box of the topic's first line, as the editor tells a screen reader, a little widened.
    x, y, w, h = editor.queryText().getRangeExtents(0, len(TEXT), fx.pyatspi.DESKTOP_COORDS)
    fx.check(w > 0 and h > 0, "the editor tells no place of its text")
    shot = fx.screenshot("dark-main-window")
    check_readable(shot, on_screen((x - 2, y - 1, w + 4, h + 2)), "the topic editor")

    save = program.find("push button", "Save")
    fx.press(program.find("push button", "Generate help"))
    dialog = program.window("dialog", "Generate documentation")
    fx.screenshot("dark-generation-window")
    fx.press(fx.find(dialog, "push button", "Generate"))
    log = fx.find(dialog, "text", "Generation log")
    fx.wait_for("the summary in the log", lambda: "Summary" in fx.text_of(log), 300)
    back = fx.find(dialog, "push button", "Back")
    fx.wait_for("the run's end (\"Back\" enabled)",
                lambda: back.getState().contains(fx.pyatspi.STATE_ENABLED), 60)
    fx.check(os.path.isfile(output), "the build wrote %s" % output)
    text = fx.text_of(log)
    lx, ly, lw, lh = extents(log)
    shot = fx.screenshot("dark-generation-summary")
    check_readable(shot, on_screen((lx + 2, ly + 2, lw - 4, lh - 4)), "the generation log")
    fx.press(fx.find(dialog, "push button", "Close"))
    fx.wait_for("the generation window to close", lambda: not program.windows("dialog"))

    # A build is no change of the project.
    fx.check(not save.getState().contains(fx.pyatspi.STATE_ENABLED),
             "Save is enabled after a build")

    # The options dialog, then the welcome page once the project is closed.
    fx.press(program.find("push button", "File"))
    fx.press(program.find("push button", "Options"))
    options = program.window("dialog", "Folionix Options")
    fx.screenshot("dark-options")
    fx.press(fx.find(options, "push button", "Cancel"))
    fx.wait_for("the options dialog to close", lambda: not program.windows("dialog"))
    fx.press(program.find("push button", "File"))
    commands = program.find("push button", "Exit").parent
    fx.press(fx.find(commands, "push button", "Close"))
    fx.key("Escape")
    entry = fx.find(program.find("list", "Recent Projects"), "list item", contains="harbour.fxn")
    fx.check("opened today at" in entry.name, "the recent project's entry: %r" % entry.name)
    fx.screenshot("dark-welcome")
    fx.exit_program(program)


if __name__ == "__main__":
    fx.main(scenario)
