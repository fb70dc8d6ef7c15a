"""Formatting in the topic editor as an author does it: a text typed, selected and made bold from
the ribbon, a bulleted list of three items, the Paragraph dialog from the command search closed
by a click, a 3 x 3 table from the table gallery whose first row is merged; saved; the HTML build holds the bold text, the list and the merged row, and the PDF
build's page shows the three bullets."""

import glob
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402
import pyatspi  # noqa: E402

TOPIC = "Formatting"
BOLD = "Strong words"
ITEMS = ["First item", "Second item", "Third item"]
CELL = "Merged heading"


def new_project(program):
    program.window("frame")
    # The whole virtual screen, as an author works.
    fx.xdotool("search", "--sync", "--name", "^Folionix", "windowmove", "%@", 0, 0,
               "windowsize", "%@", 1600, 1000)
    fx.click(program.find("list item", "New Project"))
    fx.fill_new_project(program, title="Formatting guide")
    tree = program.find("tree", "Table of contents")
    fx.press(program.find("push button", "Add topic"))
    fx.wait_for("the new topic in the contents", lambda: "New topic" in fx.tree_items(tree))
    fx.key("ctrl+a")
    fx.type_text(TOPIC)
    fx.key("Return")
    fx.wait_for("the topic in the contents", lambda: TOPIC in fx.tree_items(tree))


def ribbon_tab(program, caption):
    fx.click(program.find("page tab", caption))


BUTTONS = ("push button", "toggle button", "check box")


def ribbon_command(program, caption):
    """Presses a ribbon command (a plain or a toggled button) by its caption."""
    found = fx.wait_for("the ribbon command %r" % caption, lambda: [
        a for a in fx.walk(program.app()) if fx.matches(a, name=caption) and
        a.getRoleName() in BUTTONS])
    fx.press(found[0])


def run_command(program, caption):
    """Runs a command through the ribbon's command search: its caption typed, then Return."""
    search = program.find("text", "Type a command to execute...")
    fx.click(search)
    fx.type_text(caption)
    fx.key("Return")


def write(program, editor):
    fx.click(editor)
    # Bold from the ribbon on the selected text.
    fx.type_text(BOLD)
    fx.key("shift+Home")
    ribbon_tab(program, "Write")
    ribbon_command(program, "Bold")
    fx.click(editor)
    fx.key("ctrl+End", "Return")
    # A bulleted list of three items, ended by an empty item. The command comes from the
    # command search, as when the Paragraph group is folded; it runs once for its Return.
    run_command(program, "Bullets")
    fx.screenshot("bullets-run")
    fx.click(editor)
    fx.key("ctrl+End")
    for i, item in enumerate(ITEMS):
        if i:
            fx.key("Return")
        fx.type_text(item)
    fx.key("Return", "Return")
    fx.screenshot("list-typed")
    # A dialog the command search opens takes real clicks (it opened inside the completion
    # list's own event handling once, where the pointer never reached it).
    run_command(program, "Paragraph...")
    dialog = program.window("dialog", "Paragraph")
    fx.screenshot("paragraph-from-search")
    fx.click(fx.find(dialog, "push button", "Cancel"))
    fx.wait_for("the Paragraph dialog closed by a click on Cancel",
                lambda: not program.windows("dialog"))


def insert_table(program, editor):
    ribbon_tab(program, "Insert")
    button = program.find("push button", "Insert table")
    fx.click(button)
    # The gallery opens under the button: ten columns of 22-pixel squares, the menu's frame
    # around them; the square of row 3, column 3 makes a 3 x 3 table (the hover selects it).
    x, y, w, h = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    cell = 22
    target = (x + 4 + 2 * cell + cell // 2, y + h + 4 + 2 * cell + cell // 2)
    fx.xdotool("mousemove", "--sync", target[0] - 30, target[1] - 30)
    fx.xdotool("mousemove", "--sync", *target)
    fx.screenshot("table-gallery")
    fx.xdotool("click", 1)
    fx.wait_for("the caret in the table", lambda: fx.focused(editor))
    fx.type_text(CELL)
    # The first row selected across its three cells, then merged from the contextual tab.
    fx.key("shift+Right", "shift+Right")
    run_command(program, "Merge Cells")
    fx.screenshot("table-merged")


def check_html(project):
    site = os.path.join(os.environ["HOME"], "site")
    fx.build(project, "Build HTML documentation", os.path.join(site, "index.html"))
    pages = [p for p in glob.glob(os.path.join(site, "**", "*.htm*"), recursive=True)
             if ITEMS[0] in open(p, encoding="utf-8", errors="replace").read()]
    fx.check(len(pages) == 1, "one page of the site holds the list (found %r)" % pages)
    page = open(pages[0], encoding="utf-8").read()
    # The page and its style sheets are kept beside the screenshots.
    with open(os.path.join(fx.output_dir(), "topic.html"), "w", encoding="utf-8") as f:
        f.write(page)
    # Bold: inline, or through the class of the text's span in the site's style sheets.
    css = "".join(open(c, encoding="utf-8", errors="replace").read()
                  for c in glob.glob(os.path.join(site, "**", "*.css"), recursive=True))
    span = re.search(r'<span class="([\w-]+)"[^>]*>%s</span>' % BOLD, page)
    rule = span and re.search(r"\.%s\s*\{[^}]*font-weight:\s*bold" % span.group(1), css)
    fx.check(re.search(r"<(b|strong)>\s*%s" % BOLD, page) or rule, "the bold text in the page")
    lists = re.findall(r"<ul[^>]*>(.*?)</ul>", page, re.S)
    fx.check(len(lists) == 1, "one bulleted list in the page (read %d)" % len(lists))
    fx.check_equal([re.sub(r"<[^>]+>", "", li).strip()
                    for li in re.findall(r"<li[^>]*>(.*?)</li>", lists[0], re.S)],
                   ITEMS, "the items of the list")
    fx.check(re.search(r"<td[^>]*colspan=\"?3", page), "a table cell spanning three columns")
    fx.check(CELL in page, "the merged cell's text")


def check_pdf(project):
    pdf = os.path.join(os.environ["HOME"], "pdf", "guide.pdf")
    fx.build(project, "Build PDF documentation", pdf)
    fx.check(os.path.isfile(pdf), "the PDF file")
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True,
                          timeout=60).stdout
    lines = [line.strip() for line in text.splitlines()]
    for item in ITEMS:
        fx.check(any(line.endswith(item) and len(line) > len(item) for line in lines),
                 "the item %r behind its bullet in the PDF (text: %r)" % (item, text))
    prefix = os.path.join(fx.output_dir(), "pdf-page")
    subprocess.run(["pdftoppm", "-png", "-r", "60", pdf, prefix], check=True, timeout=120)


def scenario():
    project = os.path.join(os.environ["HOME"], "Documents", "formatting.fxn")
    program = fx.Program(log_name="fxn7-formatting")
    new_project(program)
    editor = program.find("text", "Topic Editor")
    write(program, editor)
    insert_table(program, editor)
    fx.save_project_as(program, project)
    fx.exit_program(program)
    check_html(project)
    check_pdf(project)


if __name__ == "__main__":
    fx.main(scenario)
