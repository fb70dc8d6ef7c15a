"""Three editing commands from the ribbon and the keys on typed text: "Paragraph to line
breaks" from the Tools tab's "Transform text" drop-down on the first two paragraphs, the Insert
tab's "Page break" before the third, then Ctrl+C and Ctrl+V on the topic in the table of
contents, whose copy takes the edits just made; saved, and both topics' contents read back by
`fxn7 script`: the first two paragraphs are one, broken by a line break, and the third starts a
page."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402

TOPIC = "Tides"

# Every topic's content as HTML, each between two markers.
READ_BACK = """
var topics := FxnTopicsEx.GetTopicListGenerated(True, False);
for var i := 0 to High(topics) do begin
  var ed := FxnEditor.CreateTemporaryEditor;
  FxnEditor.InsertTopicContent(ed, topics[i].Id);
  var css: String;
  PrintLn('<<' + topics[i].Caption + '|' + FxnEditor.GetContentAsHtml(ed, css) + '>>');
  FxnEditor.DestroyTemporaryEditor(ed);
end;
"""


def check_content(caption, html):
    fx.check("High water" in html and "Low water" in html and "Slack water" in html,
             "%s: the text kept: %s" % (caption, html))
    between = html[html.find("High water"):html.find("Low water")]
    fx.check("<br" in between and "<p" not in between,
             "%s: a line break, not a paragraph, between the first two lines: %s" %
             (caption, between))
    fx.check("page-break-before: always" in html[html.find("Low water"):],
             "%s: the page break before the last paragraph: %s" % (caption, html))


def scenario():
    project = os.path.join(os.environ["HOME"], "Documents", "tides.fxn")
    program = fx.Program(log_name="fxn7-format")
    frame = program.window("frame")
    fx.xdotool("search", "--sync", "--name", "^Folionix", "windowmove", "%@", 0, 0,
               "windowsize", "%@", 1600, 1000)
    fx.click(program.find("list item", "New Project"))
    fx.fill_new_project(program, [TOPIC], "Tide tables")
    tree = program.find("tree", "Table of contents")
    fx.click(fx.find(tree, "table cell", TOPIC))
    editor = program.find("text", "Topic Editor")
    fx.click(editor)
    fx.type_text("High water")
    fx.key("Return")
    fx.type_text("Low water")
    fx.key("Return")
    fx.type_text("Slack water")
    fx.wait_for("the three paragraphs", lambda: fx.text_of(editor).strip().split("\n") ==
                ["High water", "Low water", "Slack water"])

    # The first two paragraphs selected by keys, then joined: the drop-down's second entry,
    # below "Change case", is "Paragraph to line breaks".
    fx.click(fx.find(frame, "page tab", "Tools"))
    fx.click(editor)
    fx.key("ctrl+Home", "shift+Down", "shift+End")
    transform = program.find("push button", "Transform text")
    fx.open_popup(program, lambda: fx.press(transform, "ShowMenu"), "the transform drop-down")
    x, y, w, h = transform.queryComponent().getExtents(fx.pyatspi.DESKTOP_COORDS)
    fx.xdotool("mousemove", "--sync", x + 30, y + h + 34)
    fx.xdotool("click", 1)
    # A line break reads as a line feed too: the saved content shows the join below.

    # The caret in the last paragraph, then the page break before it.
    fx.key("ctrl+End")
    fx.click(fx.find(frame, "page tab", "Insert"))
    fx.press(program.find("push button", "Page break"))
    fx.screenshot("edited")

    # The topic copied and pasted in the contents, the editor's changes not stored yet.
    # A click on the open topic starts renaming it: Escape leaves the caption as it is.
    fx.click(fx.find(tree, "table cell", TOPIC))
    fx.key("Escape", "ctrl+c", "ctrl+v")
    fx.wait_for("the pasted copy in the contents",
                lambda: fx.tree_items(tree).count(TOPIC) == 2)
    fx.screenshot("pasted")

    fx.save_project_as(program, project)
    fx.exit_program(program)

    out = fx.run_script(project, "script", "-execute=" + READ_BACK)
    pages = [part.split(">>")[0] for part in out.split("<<")[1:]]
    fx.check_equal([p.split("|")[0] for p in pages], [TOPIC, TOPIC], "the saved topics")
    for page in pages:
        caption, html = page.split("|", 1)
        check_content(caption, html)


if __name__ == "__main__":
    fx.main(scenario)
