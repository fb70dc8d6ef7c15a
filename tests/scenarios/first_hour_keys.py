"""The first hour by keyboard alone, at scale 2 on a 1280 x 800 screen: a new project from
Ctrl+N, a heading (Ctrl+Alt+1) left and entered again by Down and Up, a word made bold through
the key tips (Alt, W, the tip of "Bold"), a numbered list (F12) and a bulleted one (Shift+F12), a
table from Ctrl+F12 typed with Tab (Tab in the last cell adds a row) and left by Down, a command
run from the search that Ctrl+Q reaches, the project saved with Ctrl+S; the HTML build holds the
heading, the bold word, both lists, the table's three rows and the text after it. Screenshots of
the key tips, the typed topic and the table."""
# screen: 1280x800

import glob
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402
import new_project  # noqa: E402
import pyatspi  # noqa: E402

HEADING = "Welcome aboard"
CELLS = ["Name", "Value", "Alpha", "1", "Beta", "2"]


def keys_to_window(program, place=False):
    """The keyboard given to the main window, as a window manager gives it when the program
    starts and when a dialog closes (the virtual screen has none: xdotool does its part);
    placed on the whole screen first when asked."""
    frame = program.window("frame")
    fx.wait_for("no dialog", lambda: not program.windows("dialog"))
    where = ["windowmove", "%@", 0, 0, "windowsize", "%@", 1280, 800] if place else []
    fx.xdotool("search", "--sync", "--onlyvisible", "--name", "Folionix$", *where,
               "windowfocus", "%@")
    fx.wait_for("the main window active",
                lambda: frame.getState().contains(pyatspi.STATE_ACTIVE))


def keys_to_dialog(dialog, title):
    """The keyboard given to a dialog the program opened, as a window manager would."""
    fx.xdotool("search", "--sync", "--onlyvisible", "--name", "^%s$" % title, "windowfocus", "%@")
    fx.wait_for("the dialog %r active" % title,
                lambda: dialog.getState().contains(pyatspi.STATE_ACTIVE))


def tip_of(program, caption):
    """The key tip shown on a command (its accessible name; its description is the command)."""
    found = fx.wait_for("the key tip of %r" % caption, lambda: [
        a for a in fx.walk(program.app()) if a.getRoleName() == "label" and
        a.description == caption])
    return found[0].name


def scenario():
    # The program on a dark desktop where the harness offers one, always at scale 2: the
    # scenario only types, so places on the screen do not matter.
    dark = fx.dark_desktop(2) if hasattr(fx, "dark_desktop") else {"QT_SCALE_FACTOR": "2"}
    os.environ.update(dark)
    program = fx.Program()
    keys_to_window(program, place=True)
    fx.key("ctrl+n")
    dialog = program.window("dialog", "New project...")
    keys_to_dialog(dialog, "New project...")
    title = fx.find(dialog, "text", "Project title :")
    fx.wait_for("the title field focused", lambda: fx.focused(title))
    fx.key("ctrl+a")
    fx.type_text("Field guide")
    # To the language box, where Return takes the dialog's default, "Create project".
    fx.key("Tab", "Return")
    tree = new_project.toc(program)
    fx.wait_for("the new project's topics", lambda: "Welcome" in fx.tree_items(tree))
    keys_to_window(program)
    editor = new_project.topic_editor(program)
    # Ctrl+F3 focuses the topic editor; pressed again until the new project's topic is up.
    fx.wait_for("the topic editor focused by Ctrl+F3",
                lambda: fx.focused(editor) or fx.key("ctrl+F3"))

    # A heading, the body under it; Down leaves the heading line, Up enters it again.
    fx.key("ctrl+a", "Delete")
    fx.type_text(HEADING)
    fx.key("Return")
    fx.type_text("Read this first")
    fx.key("ctrl+Home", "ctrl+alt+1", "Down", "End")
    fx.type_text(" today.")
    fx.key("Up", "Home")
    fx.type_text("A ")
    fx.wait_for("the heading and the body", lambda: fx.text_of(editor).startswith(
        "A %s\nRead this first today." % HEADING))

    # The body's last word made bold through the key tips: Alt, the Write tab's letter, the
    # Font group's (folded where the window is narrow), then Bold's.
    fx.key("Down", "End", "ctrl+shift+Left")
    fx.key("alt")
    fx.type_text(tip_of(program, "Write").lower())
    # The Write tab's commands show their tips: Bold's, or the folded Font group's.
    shown = fx.wait_for("the Write tab's key tips", lambda: [
        a for a in fx.walk(program.app()) if a.getRoleName() == "label" and
        a.description in ("Font", "Bold")])
    fx.screenshot("key-tips")
    folded = [a for a in shown if a.description == "Font"]
    if folded:
        # The group's popup is not on the bus: its tips are read off the screen ("B" on Bold).
        fx.open_popup(program, lambda: fx.type_text(folded[0].name.lower()), "the Font group")
        fx.screenshot("key-tips-bold")
        fx.type_text("b")
    else:
        fx.type_text(tip_of(program, "Bold").lower())
    fx.wait_for("the topic editor focused after Bold", lambda: fx.focused(editor))
    # A screen reader hears the word's weight among its text attributes.
    word = fx.text_of(editor).index("today")

    def weight():
        attributes = editor.queryText().getAttributes(word)
        return attributes if "700" in str(attributes) else None
    fx.wait_for("the bold weight in the word's text attributes", weight)

    # Lists: numbered from F12, bulleted from Shift+F12, each ended by an empty item.
    fx.key("ctrl+End", "Return", "F12")
    fx.type_text("First step")
    fx.key("Return")
    fx.type_text("Second step")
    fx.key("Return", "Return", "shift+F12")
    fx.type_text("A point")
    fx.key("Return", "Return")

    # A table of two columns typed with Tab: the last cell's Tab adds the third row.
    fx.key("ctrl+F12")
    table_dialog = program.window("dialog", "Insert Table")
    keys_to_dialog(table_dialog, "Insert Table")
    # The boxes by their labels' letters: Alt+R the rows, Alt+C the columns.
    fx.key("alt+r", "ctrl+a")
    fx.type_text("2")
    fx.key("alt+c", "ctrl+a")
    fx.type_text("2")
    fx.screenshot("table-dialog")
    fx.key("Return")
    del table_dialog
    keys_to_window(program)
    for i, cell in enumerate(CELLS):
        if i:
            fx.key("Tab")
        fx.type_text(cell)
    fx.key("Down")
    fx.type_text("After the table.")
    fx.wait_for("the text after the table", lambda: "After the table." in fx.text_of(editor))
    fx.screenshot("table-typed")

    # The command search by its key; the command run leaves the keyboard in the topic.
    fx.key("ctrl+q")
    search = program.find("text", "Type a command to execute...")
    fx.wait_for("the command search focused", lambda: fx.focused(search))
    fx.type_text("Select All")
    fx.key("Return")
    fx.wait_for("the topic editor focused again", lambda: fx.focused(editor))
    fx.key("ctrl+End")
    fx.type_text(" The end.")
    fx.screenshot("topic-typed")

    # Saved with Ctrl+S: the save dialog's file name field has the keyboard; no name of the
    # folder starts as the typed one ends, so the completion list is closed when Return comes.
    project = os.path.join(os.environ["HOME"], "guide.fxn")
    fx.key("ctrl+s")
    save = program.window("dialog", contains="Save")
    keys_to_dialog(save, save.name)
    fx.key("ctrl+a")
    fx.type_text(project)
    fx.key("Return")
    fx.wait_for("the saved project file", lambda: os.path.isfile(project))
    keys_to_window(program)
    fx.choose_exit(program)
    fx.check_equal(program.wait_exit(60), 0, "fxn7's exit code")
    check_site(project)


def check_site(project):
    site = os.path.join(os.environ["HOME"], "site")
    fx.build(project, "Build HTML documentation", os.path.join(site, "index.html"))
    pages = [p for p in glob.glob(os.path.join(site, "**", "*.htm*"), recursive=True)
             if HEADING in open(p, encoding="utf-8", errors="replace").read() and
             "After the table." in open(p, encoding="utf-8", errors="replace").read()]
    fx.check(pages, "a page of the site holds the topic")
    page = open(pages[0], encoding="utf-8").read()
    with open(os.path.join(fx.output_dir(), "topic.html"), "w", encoding="utf-8") as f:
        f.write(page)
    text = re.sub(r"\s+", " ", re.sub(r"<[^>]+>", " ", page))
    fx.check(re.search(r"<h1[^>]*>\s*A %s" % HEADING, page) or
             re.search(r"A\s+%s" % HEADING, text), "the heading in the page")
    fx.check("Read this first today." in text.replace(" .", "."), "the body under the heading")
    css = "".join(open(c, encoding="utf-8", errors="replace").read()
                  for c in glob.glob(os.path.join(site, "**", "*.css"), recursive=True))
    span = re.search(r'<span class="([\w-]+)"[^>]*>today\.?</span>', page)
    rule = span and re.search(r"\.%s\s*\{[^}]*font-weight:\s*bold" % span.group(1), css)
    fx.check(re.search(r"<(b|strong)>\s*today", page) or rule, "the bold word in the page")
    fx.check(re.search(r"<ol[^>]*>.*First step.*Second step.*</ol>", page, re.S),
             "the numbered list")
    fx.check(re.search(r"<ul[^>]*>.*A point.*</ul>", page, re.S), "the bulleted list")
    rows = re.findall(r"<tr[^>]*>(.*?)</tr>", page, re.S)
    cells = [[re.sub(r"<[^>]+>", "", c).strip() for c in re.findall(r"<td[^>]*>(.*?)</td>", r,
                                                                       re.S)] for r in rows]
    fx.check_equal(cells, [CELLS[0:2], CELLS[2:4], CELLS[4:6]], "the table's rows")
    # In the body: the head's description may quote the topic's first sentence.
    body = page[page.index("<body"):]
    fx.check(body.index("After the table.") > body.index("</table>"), "the text after the table")


if __name__ == "__main__":
    fx.main(scenario)
