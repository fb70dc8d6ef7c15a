"""Resizing a picture by its handles: a new project with one topic and an 80 x 60 PNG placed in
it through the Insert tab's "Insert another picture..."; the picture selected with the keys, its
top right handle dragged with real pointer moves half the picture's size outwards; saved, and
the picture read back from the saved project by `fxn7 script` about 120 by 90, proportions kept
(a corner keeps them)."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402
import library_items as items  # noqa: E402

TOPIC = "Welcome"
PICTURE = "Harbour plan"

# The sizes of every picture of the first topic, from the saved project.
READ_BACK = """
var topics := FxnTopics.GetTopicDirectChildrenList(FxnTopics.GetProjectTopic);
var ed := FxnEditor.CreateTemporaryEditor;
FxnEditor.InsertTopicContent(ed, topics[0].Id);
FxnEditor.MoveCaret(ed, hcmTop);
for var i := 0 to 3 do begin
  PrintLn('picture|' + IntToStr(FxnEditor.GetCurrentPictureWidth(ed, False)) + '|' +
          IntToStr(FxnEditor.GetCurrentPictureHeight(ed, False)));
  FxnEditor.MoveCaret(ed, hcmRight);
end;
FxnEditor.DestroyTemporaryEditor(ed);
"""


def picture_selected(editor):
    """Whether the topic editor's selection is the picture alone (the first character)."""
    text = editor.queryText()
    if text.getNSelections() != 1:
        return False
    start, end = text.getSelection(0)
    return fx.text_of(editor)[start:end] == "\ufffc"


def create(project, picture):
    program, frame, editor = items.new_project_with_picture(
        "fxn7-picture-handles", "Picture handles", TOPIC, PICTURE, picture)
    fx.wait_for("the picture in the topic", lambda: "\ufffc" in fx.text_of(editor))

    # The picture selected as an author does it with the keys: its handles show. The program
    # answers over the bus only after it handled the keys.
    fx.click(editor)
    offset = fx.text_of(editor).index("\ufffc")
    fx.key("ctrl+Home")
    for _ in range(offset):
        fx.key("Right")
    fx.key("shift+Right")
    fx.wait_for("the picture selected", lambda: picture_selected(editor))
    x, y, w, h = editor.queryText().getCharacterExtents(offset, fx.pyatspi.DESKTOP_COORDS)
    fx.check(w > 40 and h > 30, "the picture's place on screen is %d x %d" % (w, h))
    fx.screenshot("picture-selected")

    # The top right handle sits on the picture's corner (one pixel of spacing inside the place
    # the text interface gives); dragged right and up by half the picture, in steps.
    grip_x, grip_y = x + w - 2, y + 1
    fx.xdotool("mousemove", "--sync", grip_x, grip_y)
    fx.xdotool("mousedown", 1)
    steps = 8
    for i in range(1, steps + 1):
        fx.xdotool("mousemove", "--sync", grip_x + 40 * i // steps, grip_y - 30 * i // steps)
    fx.xdotool("mouseup", 1)
    fx.wait_for("the picture shown wider",
                lambda: editor.queryText().getCharacterExtents(
                    offset, fx.pyatspi.DESKTOP_COORDS)[2] > w + 20)
    fx.screenshot("picture-resized")

    fx.save_project_as(program, project)
    fx.exit_program(program)


def check_file(project):
    out = fx.run_script(project, "script", "-execute=" + READ_BACK)
    sizes = [tuple(int(v) for v in line.split("|")[1:3]) for line in out.splitlines()
             if line.startswith("picture|")]
    pictures = [s for s in sizes if s[0] > 0 and s[1] > 0]
    fx.check(pictures, "no picture read back from the saved project (output: %s)" % out)
    width, height = max(pictures)
    print("the saved picture: %d x %d" % (width, height))
    # The drag moved the corner by half the picture's size on screen; the stored size follows
    # it within the rounding of the view's scale, and the proportions stay 4:3.
    fx.check(110 <= width <= 130, "the saved picture is %d pixels wide" % width)
    fx.check(abs(height - width * 3 / 4) <= 1,
             "the saved picture is %d x %d, not 4:3" % (width, height))


def scenario():
    home = os.environ["HOME"]
    picture = os.path.join(home, "harbour-plan.png")
    items.png_file(picture, 80, 60)
    project = os.path.join(home, "Documents", "handles.fxn")
    create(project, picture)
    check_file(project)


if __name__ == "__main__":
    fx.main(scenario)
