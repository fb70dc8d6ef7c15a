"""The ribbon's menus filled when they open, on a one-topic project made by `fxn7 script`: a script
placed in the user scripts folder is listed in the Tools tab's "Script Editor" drop-down under
"User scripts"; picking it opens the script editor, which runs it at once: the topic the script
adds shows in the table of contents."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402

CAPTION = "Added from the scripts menu"

MAKE_PROJECT = """
FxnProjects.NewProject('%s');
FxnProjects.SetProjectTitle('Menus');
var t := FxnTopics.CreateTopic;
FxnTopics.SetTopicCaption(t, 'Start');
FxnProjects.SaveProject;
"""

SCRIPT = ("var id := FxnTopics.CreateTopic;\n"
          "FxnTopics.SetTopicCaption(id, '" + CAPTION + "');\n"
          "PrintLn('created ' + id);\n")


def documents():
    return os.environ.get("XDG_DOCUMENTS_DIR") or os.path.join(os.environ["HOME"], "Documents")


def open_drop_down(program, button):
    """Opens a split button's menu with a click on its arrow (the right edge)."""
    x, y, w, h = button.queryComponent().getExtents(fx.pyatspi.DESKTOP_COORDS)
    fx.xdotool("mousemove", "--sync", x + w - 4, y + h // 2)
    fx.open_popup(program, lambda: fx.xdotool("click", 1), "the drop-down of %r" % button.name)


def scenario():
    project = os.path.join(documents(), "menus.fxn")
    os.makedirs(os.path.dirname(project), exist_ok=True)
    fx.run_script("script", "-execute=" + MAKE_PROJECT % project.replace("'", "''"))
    fx.check(os.path.isfile(project), "the project made by fxn7 script")
    scripts = os.path.join(documents(), "Folionix", "Scripts")
    os.makedirs(scripts, exist_ok=True)
    with open(os.path.join(scripts, "zz add a topic.pas"), "w") as f:
        f.write(SCRIPT)

    program = fx.Program(project, log_name="fxn7-menus")
    program.window("frame")
    fx.click(program.find("page tab", "Tools"))
    open_drop_down(program, program.find("push button", "Script Editor"))
    fx.screenshot("scripts-menu")
    # The pop-up menu is not on the accessibility bus: the user script is its only item.
    fx.key("Down", "Return")
    editor = program.window(None, "Script authoring and execution")
    messages = fx.find(editor, "list", "Messages")
    fx.wait_for("the script's run in the editor (read %r)" % fx.tree_items(messages),
                lambda: "[Info] Done." in fx.tree_items(messages) and
                any(i.startswith("created ") for i in fx.tree_items(messages)), 60)
    fx.screenshot("script-run")
    fx.press(fx.find(editor, "push button", "Close"))

    def closed_or_asked():
        if not [w for w in program.windows() if w.name == "Script authoring and execution"]:
            return "closed"
        return next(iter(program.windows("alert")), None)

    # The script changed the project: a question to save it first may come; not now.
    state = fx.wait_for("the script editor to close", closed_or_asked)
    if state != "closed":
        fx.press(fx.find(state, "push button", contains="No"))
        fx.wait_for("the script editor to close", lambda: not [
            w for w in program.windows() if w.name == "Script authoring and execution"])
    tree = program.find("tree", "Table of contents")
    fx.click(fx.find(tree, "table cell", contains="Menus"))
    fx.key("Right")
    fx.wait_for("the script's topic in the contents (read %r)" % fx.tree_items(tree),
                lambda: CAPTION in fx.tree_items(tree))
    program.kill()


if __name__ == "__main__":
    fx.main(scenario)
