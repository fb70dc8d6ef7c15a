"""Replace All over a saved project is work to save: a project of two topics with prices made by
`fxn7 script` and opened; the find window's regular expression `([0-9]+) EUR` replaced by
`EUR \\1` in the entire project; the topic in the editor shows the prices turned round and
Ctrl+Z there takes the whole run back, Ctrl+Y brings it again; Save is offered and taken
(Ctrl+S), the program closed and started again: both topics hold the replaced prices, in the
window and read by `fxn7 script`."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402
import new_project  # noqa: E402

TOPICS = {"Ferries": "Ticket 12 EUR, bicycle 3 EUR.", "Harbour": "Mooring 40 EUR a night."}
REPLACED = {"Ferries": "Ticket EUR 12, bicycle EUR 3.", "Harbour": "Mooring EUR 40 a night."}

MAKE_PROJECT = """
FxnProjects.NewProject('%s');
FxnProjects.SetProjectTitle('Prices');
%s
FxnProjects.SaveProject;
"""
TOPIC = """
var t%(n)d := FxnTopics.CreateTopic;
FxnTopics.SetTopicCaption(t%(n)d, '%(caption)s');
var ed%(n)d := FxnEditor.CreateTemporaryEditor;
FxnEditor.InsertContentFromHTML(ed%(n)d, '<p>%(text)s</p>');
FxnEditor.SetAsTopicContent(ed%(n)d, t%(n)d);
FxnEditor.DestroyTemporaryEditor(ed%(n)d);
"""


def make(project):
    topics = "".join(TOPIC % {"n": i, "caption": c, "text": t}
                     for i, (c, t) in enumerate(TOPICS.items()))
    fx.run_script("script", "-execute=" + MAKE_PROJECT % (project.replace("'", "''"), topics))


def select_topic(program, caption):
    tree = new_project.toc(program)
    # The project opens with its contents folded: the root is unfolded by the keys.
    if not fx.find_all(tree, "table cell", caption):
        fx.click(fx.find(tree, "table cell", "Prices"))
        fx.key("Right")
    # A click even when the project opens on this topic: the keys go where the author works.
    fx.click(fx.find(tree, "table cell", caption))
    editor = new_project.topic_editor(program)
    fx.wait_for("the topic %r in the editor" % caption,
                lambda: fx.text_of(editor).strip() in (TOPICS[caption], REPLACED[caption]))
    # A project opens on its topic with no click in the window yet: the keys go to the editor.
    fx.click(editor)
    return editor


def replace_all(program):
    fx.key("ctrl+shift+f")
    window = program.window("dialog", "Find and Replace...")
    fx.click(fx.find(window, "page tab", "Regular expression"))
    fx.click(fx.find(window, "text", "Regular expression to find"))
    fx.type_text("([0-9]+) EUR")
    fx.click(fx.find(window, "text", "Replacement text"))
    fx.type_text("EUR \\1")
    fx.click(fx.find(window, "radio button", "Entire Project"))
    fx.screenshot("find-window")
    fx.click(fx.find(window, "push button", "Replace All"))
    fx.wait_for("the find window to close", lambda: not program.windows("dialog"))


def scenario():
    project = os.path.join(os.environ["HOME"], "Documents", "prices.fxn")
    make(project)
    program = fx.Program(project, log_name="fxn7-replace")
    editor = select_topic(program, "Ferries")
    save = program.find("push button", "Save")
    replace_all(program)
    fx.wait_for("the replaced prices in the editor (read %r)" % fx.text_of(editor),
                lambda: fx.text_of(editor).strip() == REPLACED["Ferries"])
    fx.wait_for("Save offered", lambda: save.getState().contains(fx.pyatspi.STATE_ENABLED))
    fx.click(editor)
    fx.key("ctrl+z")
    fx.wait_for("the run taken back", lambda: fx.text_of(editor).strip() == TOPICS["Ferries"])
    fx.key("ctrl+y")
    fx.wait_for("the run again", lambda: fx.text_of(editor).strip() == REPLACED["Ferries"])
    fx.screenshot("replaced")
    fx.key("ctrl+s")
    fx.wait_for("the save done", lambda: not save.getState().contains(fx.pyatspi.STATE_ENABLED))
    fx.exit_program(program)

    out = fx.run_script(project, "script", "-execute=" + new_project.READ_BACK)
    lines = [line for line in out.splitlines() if line.startswith("topic|")]
    fx.check_equal(lines, ["topic|%s|%s" % item for item in REPLACED.items()],
                   "the saved project read by fxn7 script")

    again = fx.Program(project, log_name="fxn7-again")
    editor = select_topic(again, "Harbour")
    fx.check_equal(fx.text_of(editor).strip(), REPLACED["Harbour"], "the reopened topic")
    fx.exit_program(again)


if __name__ == "__main__":
    fx.main(scenario)
