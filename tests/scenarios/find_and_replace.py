"""Find and replace across every topic: a new project of three topics with text typed into each,
the find window opened by its command, a word replaced in the entire project, the "Find results"
list showing each hit, a double click on one selecting the replacement in the topic editor; the
project saved and the replacements read back in every topic by `fxn7 script` on the saved file."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402
import new_project  # noqa: E402

TOPICS = {
    "Ropes": "Tie the rope twice. A rope wears.",
    "Sails": "No rope here, only canvas.",
    "Knots": "Each knot needs rope.",
}
FIND, REPLACE = "rope", "line"


def create(program):
    program.window("frame")
    fx.click(program.find("list item", "New Project"))
    fx.fill_new_project(program, list(TOPICS))
    tree = new_project.toc(program)
    for caption, text in TOPICS.items():
        cell = fx.find(tree, "table cell", caption)
        # A click on the current topic would start renaming it.
        if not cell.getState().contains(fx.pyatspi.STATE_SELECTED):
            fx.click(cell)
        editor = new_project.topic_editor(program)
        fx.click(editor)
        fx.key("ctrl+End")
        fx.type_text(text)
        fx.wait_for("the text of %r in the editor" % caption,
                    lambda: fx.text_of(editor).strip() == text)


def replace_all(program):
    fx.key("ctrl+shift+f")
    window = program.window("dialog", "Find and Replace...")
    fx.click(fx.find(window, "text", "Text to find"))
    fx.type_text(FIND)
    fx.click(fx.find(window, "text", "Replacement text"))
    fx.type_text(REPLACE)
    fx.click(fx.find(window, "radio button", "Entire Project"))
    fx.screenshot("find-window")
    fx.click(fx.find(window, "push button", "Replace All"))
    fx.wait_for("the find window to close", lambda: not program.windows("dialog"))
    results = program.find("list", "Find results")
    hits = sum(text.lower().count(FIND) for text in TOPICS.values())
    fx.wait_for("the results list", lambda: len(fx.tree_items(results)) == hits + 1)
    lines = fx.tree_items(results)
    fx.check_equal(lines[0], "Search results: %d items found..." % hits, "the header line")
    for caption in TOPICS:
        count = TOPICS[caption].lower().count(FIND)
        fx.check_equal(sum(1 for line in lines if '"%s"' % caption in line), count,
                       "the hits listed for %r" % caption)
    fx.screenshot("find-results")
    return results


def locate(program, results):
    # The last hit: the rope of "Knots", the end of its text.
    line = [a for a in fx.walk(results) if a.getRoleName() == "list item"][-1]
    fx.click(line, double=True)
    editor = new_project.topic_editor(program)
    text = TOPICS["Knots"].replace(FIND, REPLACE)

    def selected():
        t = editor.queryText()
        if t.getNSelections() < 1:
            return None
        start, end = t.getSelection(0)
        return t.getText(start, end)

    seen = []

    def located():
        seen[:] = [fx.text_of(editor).strip(), selected()]
        return seen == [text, REPLACE]

    try:
        fx.wait_for("the located hit selected in the editor", located)
    except fx.ScenarioFailure:
        fx.fail("the editor shows %r with %r selected, not %r with %r" %
                (seen[0], seen[1], text, REPLACE))
    fx.screenshot("located")


def save(program, project):
    fx.save_project_as(program, project)


def check_file(project):
    out = fx.run_script(project, "script", "-execute=" + new_project.READ_BACK)
    lines = [line for line in out.splitlines() if line.startswith("topic|")]
    expected = ["topic|%s|%s" % (c, t.replace(FIND, REPLACE)) for c, t in TOPICS.items()]
    fx.check_equal(lines, expected, "the saved project read by fxn7 script")


def scenario():
    project = os.path.join(os.environ["HOME"], "Documents", "rigging.fxn")
    program = fx.Program(log_name="fxn7-find")
    create(program)
    results = replace_all(program)
    locate(program, results)
    save(program, project)
    fx.exit_program(program)
    check_file(project)


if __name__ == "__main__":
    fx.main(scenario)
