"""A new project from the welcome frame: its title typed into the dialog, three topics added and
renamed in the table of contents, text typed into the topic editor, saved, the program closed by
its own command and started again on the project; the captions and the text read back through
the window and through `fxn7 script` on the saved file."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402

TITLE = "Harbour handbook"
TOPICS = ["Arrival", "Moorings", "Departure"]
EDITED = "Moorings"
TEXT = "Boats moor at the east quay."

# Prints the project's title, then each topic as "caption|text".
READ_BACK = """
PrintLn('title|' + FxnProjects.GetProjectTitle);
var topics := FxnTopics.GetTopicDirectChildrenList(FxnTopics.GetProjectTopic);
for var i := 0 to Length(topics) - 1 do begin
  var ed := FxnEditor.CreateTemporaryEditor;
  FxnEditor.InsertTopicContent(ed, topics[i].Id);
  PrintLn('topic|' + topics[i].Caption + '|' + Trim(FxnEditor.GetContentAsText(ed)));
  FxnEditor.DestroyTemporaryEditor(ed);
end;
"""


def toc(program):
    return program.find("tree", "Table of contents")


def topic_editor(program):
    return program.find("text", "Topic Editor")


def create(project):
    program = fx.Program(log_name="fxn7-create")
    program.window("frame")
    fx.click(program.find("list item", "New Project"))
    # No topics from the dialog: the scenario adds its own.
    fx.fill_new_project(program, title=TITLE)

    tree = toc(program)
    for caption in TOPICS:
        fx.press(program.find("push button", "Add topic"))
        # The new topic opens its caption for editing, all of it selected.
        fx.wait_for("the new topic in the contents", lambda: "New topic" in fx.tree_items(tree))
        fx.key("ctrl+a")
        fx.type_text(caption)
        fx.key("Return")
        fx.wait_for("the topic %r in the contents" % caption,
                    lambda: caption in fx.tree_items(tree))
    fx.screenshot("topics-added")

    fx.click(fx.find(tree, "table cell", EDITED))
    editor = topic_editor(program)
    fx.click(editor)
    fx.type_text(TEXT)
    fx.wait_for("the typed text in the topic editor", lambda: fx.text_of(editor).strip() == TEXT)
    fx.screenshot("text-typed")

    fx.save_project_as(program, project)
    fx.exit_program(program)


def check_window(project):
    program = fx.Program(project, log_name="fxn7-again")
    tree = toc(program)
    fx.wait_for("the three topics in the contents",
                lambda: [c for c in fx.tree_items(tree) if c in TOPICS] == TOPICS)
    fx.click(fx.find(tree, "table cell", EDITED))
    editor = topic_editor(program)
    fx.wait_for("the saved text in the topic editor (read %r)" % fx.text_of(editor),
                lambda: fx.text_of(editor).strip() == TEXT, 10)
    fx.screenshot("started-again")
    fx.exit_program(program)


def check_file(project):
    out = fx.run_script(project, "script", "-execute=" + READ_BACK)
    lines = [line for line in out.splitlines() if line.startswith(("title|", "topic|"))]
    expected = ["title|" + TITLE] + [
        "topic|%s|%s" % (c, TEXT if c == EDITED else "") for c in TOPICS]
    fx.check_equal(lines, expected, "the saved project read by fxn7 script")


def scenario():
    project = os.path.join(os.environ["HOME"], "Documents", "harbour.fxn")
    create(project)
    check_window(project)
    check_file(project)


if __name__ == "__main__":
    fx.main(scenario)
