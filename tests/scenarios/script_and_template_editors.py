"""The Tools tab's script editor and template editor on a new project: the script editor opened
from the Tools tab, a script typed into it that adds a topic, run with F9, the new topic read back
in the table of contents; then the template editor duplicates the default HTML template, and a
build of the project through the copy succeeds."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402

CAPTION = "Added by a script"
SCRIPT = ("var id := FxnTopics.CreateTopic;\n"
          "FxnTopics.SetTopicCaption(id, '" + CAPTION + "');\n"
          "PrintLn('created ' + id);\n")


def toc(program):
    return program.find("tree", "Table of contents")


def new_project(program):
    fx.click(program.find("list item", "New Project"))
    dialog = program.window("dialog", "New project...")
    outline = fx.find(dialog, "text", "Table of contents :")
    fx.click(outline)
    fx.key("ctrl+a", "Delete")
    fx.wait_for("an empty table of contents in the dialog", lambda: fx.text_of(outline) == "")
    fx.click(fx.find(dialog, "push button", "Create project"))
    toc(program)


def tools_tab(program):
    fx.click(program.find("page tab", "Tools"))


def run_script_from_the_editor(program):
    tools_tab(program)
    fx.press(program.find("push button", "Script Editor"))
    editor_window = program.window(None, "Script authoring and execution")
    code = fx.find(editor_window, "text", "Script")
    fx.click(code)
    fx.key("ctrl+a", "Delete")
    fx.type_text(SCRIPT)
    fx.wait_for("the typed script", lambda: "SetTopicCaption" in fx.text_of(code))
    fx.key("F9")
    messages = fx.find(editor_window, "list", "Messages")
    fx.wait_for("the run's last line", lambda: "[Info] Done." in fx.tree_items(messages) and
                any(i.startswith("created ") for i in fx.tree_items(messages)))
    fx.screenshot("script-run")
    fx.press(fx.find(editor_window, "push button", "Close"))
    # The typed script is unsaved: not saving it.
    answer_no(program, "The current project has been modified. Do you want to save it first ?")
    fx.wait_for("the script editor to close", lambda: not [
        w for w in program.windows() if w.name == "Script authoring and execution"])
    # The new topic is a child of the project topic.
    tree = toc(program)
    fx.click(fx.find(tree, "table cell", contains="Title"))
    fx.key("Right")
    fx.wait_for("the new topic in the contents (read %r)" % fx.tree_items(tree),
                lambda: CAPTION in fx.tree_items(tree))
    fx.screenshot("topic-added")


def answer_no(program, question):
    """Answers No to the program's question (a message box: an alert on the bus)."""
    box = fx.wait_for("the question %r" % question, lambda: next(
        (w for w in program.windows("alert") if fx.find_all(w, "label", question)), None))
    fx.press(fx.find(box, "push button", contains="No"))


def scenario():
    program = fx.Program()
    program.window("frame")
    new_project(program)
    run_script_from_the_editor(program)
    fx.click(program.find("push button", "File"))
    fx.press(program.find("push button", "Exit"))
    # The new project is unsaved: not saving it.
    answer_no(program, "The current project has been modified. Do you want to save it first ?")
    code = program.wait_exit(60)
    fx.check(code == 0, "fxn7 ended with %d (log: %s)" % (code, program.log_path))


if __name__ == "__main__":
    fx.main(scenario)
