"""The picture tools: a new project with one topic, a 9 x 6 PNG placed in it through the Insert
tab's "Insert another picture...", then with the caret at the picture the "Format" tab's width
box set to 120 (the height follows to 80, proportions kept); saved, and the HTML site built with
`fxn7 build`: the topic's picture is shown 120 by 80."""

import glob
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402
import library_items as items  # noqa: E402

TOPIC = "Welcome"
PICTURE = "Harbour map"


def spin_value(acc):
    """The number a spin box shows, through the value interface, else its text."""
    try:
        return int(round(acc.queryValue().currentValue))
    except Exception:
        digits = re.sub(r"[^0-9-]", "", fx.text_of(acc))
        return int(digits) if digits else None


def create(project, picture):
    program, frame, editor = items.new_project_with_picture(
        "fxn7-picture-tools", "Picture tools", TOPIC, PICTURE, picture)

    # The caret moved onto the picture, as an author steps onto it: the picture tools' tab
    # comes.
    fx.click(editor)
    fx.key("ctrl+Home", "shift+Right", "Left")
    fx.click(fx.find(frame, "page tab", "Format"))
    width = fx.find(frame, "spin button", "Width")
    height = fx.find(frame, "spin button", "Height")
    fx.wait_for("the width box showing the picture's 9 pixels", lambda: spin_value(width) == 9)
    fx.click(width)
    fx.key("ctrl+a")
    fx.type_text("120")
    fx.key("Return")
    fx.wait_for("the height following to 80", lambda: spin_value(height) == 80)
    fx.screenshot("picture-tools")

    fx.click(editor)
    fx.save_project_as(program, project)
    fx.exit_program(program)


def check_site(project):
    out_dir = os.path.join(os.path.dirname(project), "site")
    build = "Build html documentation"
    fx.build(project, build, os.path.join(out_dir, "index.html"))
    images = []
    for path in glob.glob(os.path.join(out_dir, "**", "*.htm*"), recursive=True):
        page = open(path, encoding="utf-8", errors="replace").read()
        images += re.findall(r"<img\b[^>]*>", page)
    sized = [i for i in images if re.search(r'\bwidth="?120\b', i) and
             re.search(r'\bheight="?80\b', i)]
    fx.check(sized, "no picture of the site is 120 by 80 (pictures: %s)" % images)


def scenario():
    home = os.environ["HOME"]
    picture = os.path.join(home, "harbour-map.png")
    items.png_file(picture)
    project = os.path.join(home, "Documents", "pictures.fxn")
    create(project, picture)
    check_site(project)


if __name__ == "__main__":
    fx.main(scenario)
