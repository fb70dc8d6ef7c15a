"""The generation window opened from the ribbon's "Generate help" on a small project: an HTML and
a PDF build added from the build list's "Add" menu and renamed in place, "Generate"; the log's
summary shows both builds' links; the site's start page opens in headless Chromium and the PDF
passes `qpdf --check`."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402

# The kinds stand in the "Add" menu in this order (chm, html, word, pdf, ...).
BUILDS = [("HTML documentation", 2, "Harbour site"), ("PDF documentation", 4, "Harbour manual")]

MAKE_PROJECT = """
FxnProjects.NewProject('%s');
FxnProjects.SetProjectTitle('Harbour guide');
FxnBuilds.DeleteAllBuilds;
var t := FxnTopics.CreateTopic;
FxnTopics.SetTopicCaption(t, 'Arrival');
FxnTopics.SetTopicHelpId(t, 'arrival');
var ed := FxnEditor.CreateTemporaryEditor;
FxnEditor.InsertContentFromHTML(ed, '<p>Boats moor at the east quay.</p>');
FxnEditor.SetAsTopicContent(ed, t);
FxnEditor.DestroyTemporaryEditor(ed);
FxnProjects.SaveProject;
"""


def exit_program(program):
    fx.choose_exit(program)
    # Builds are written as they are edited; should anything be left, the question to save it.
    def question():
        return [w for w in program.windows() if not fx.matches(w, "frame")]

    ended = fx.wait_for("the program's end or its question to save",
                        lambda: program.process.poll() is not None or question(), 20)
    if ended is not True and program.process.poll() is None:
        fx.click(fx.find(ended[0], "push button", "Yes"))
    code = program.wait_exit(60)
    fx.check(code == 0, "fxn7 ended with %d (log: %s)" % (code, program.log_path))


def add_build(program, dialog, caption, place, name):
    builds = fx.find(dialog, "tree", "Builds")
    # The pop-up menu is not on the accessibility bus: it is walked with the keys, as a keyboard
    # user does.
    fx.open_popup(program, lambda: fx.click(fx.find(dialog, "push button", "Add")),
                  "the Add menu")
    fx.key(*(["Down"] * place))
    fx.key("Return")
    default = "Build %s documentation" % ("html" if caption.startswith("HTML") else "pdf")
    fx.wait_for("the new build %r in the list" % default,
                lambda: default in fx.tree_items(builds))
    fx.press(fx.find(dialog, "push button", "Rename"))
    fx.key("ctrl+a")
    fx.type_text(name)
    fx.key("Return")
    fx.wait_for("the build %r in the list" % name, lambda: name in fx.tree_items(builds))


def scenario():
    home = os.environ["HOME"]
    project = os.path.join(home, "Documents", "harbour.fxn")
    os.makedirs(os.path.dirname(project), exist_ok=True)
    script = MAKE_PROJECT % project.replace("'", "''")
    fx.run_script("script", "-execute=" + script)
    fx.check(os.path.isfile(project), "the project made by fxn7 script")

    program = fx.Program(project, log_name="fxn7-generate")
    program.window("frame")
    fx.press(program.find("push button", "Generate help"))
    dialog = program.window("dialog", "Generate documentation")
    for caption, place, name in BUILDS:
        add_build(program, dialog, caption, place, name)
    fx.screenshot("builds-added")

    fx.press(fx.find(dialog, "push button", "Generate"))
    log = fx.find(dialog, "text", "Generation log")
    fx.wait_for("the summary of both builds in the log",
                lambda: "Summary" in fx.text_of(log) and fx.text_of(log).count("Copy path") == 2,
                300)
    back = fx.find(dialog, "push button", "Back")
    fx.wait_for("the run's end (\"Back\" enabled)",
                lambda: back.getState().contains(fx.pyatspi.STATE_ENABLED), 60)
    text = fx.text_of(log)
    fx.screenshot("generated")
    summary = text[text.index("Summary"):]
    for _, _, name in BUILDS:
        fx.check(name in text, "the log names %r: %r" % (name, text))
    fx.check(summary.count("Open location") == 2 and summary.count("Open file") == 2,
             "both builds' links in the summary: %r" % summary)
    fx.check("Launch web server..." in summary, "the HTML build's server link: %r" % summary)

    outputs = re.findall(r"Generation successful: (\S.*?)(?:\n|$)", text)
    fx.check(len(outputs) == 2, "two generated files in the log: %r" % outputs)
    site = next((o for o in outputs if o.endswith(".html")), None)
    pdf = next((o for o in outputs if o.endswith(".pdf")), None)
    fx.check(site and os.path.isfile(site), "the site's start page %r" % site)
    fx.check(pdf and os.path.isfile(pdf), "the PDF %r" % pdf)

    fx.press(fx.find(dialog, "push button", "Close"))
    fx.wait_for("the generation window to close", lambda: not program.windows("dialog"))
    exit_program(program)

    # The start page leads to the first topic's page (a refresh Chromium may follow before its
    # dump); a loaded machine sometimes gets an empty dump, so it has three tries.
    for _ in range(3):
        page = subprocess.run(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--user-data-dir=" + os.path.join(home, "chromium"), "--dump-dom",
             "file://" + site], capture_output=True, text=True, timeout=120)
        if page.returncode == 0 and "</html>" in page.stdout:
            break
    fx.check(page.returncode == 0 and ("arrival.html" in page.stdout or "Arrival" in page.stdout),
             "the start page in Chromium: %r" % (page.stdout[-500:] + page.stderr[-500:]))
    check = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True, timeout=120)
    fx.check(check.returncode == 0, "qpdf --check of the PDF: %r" % (check.stdout + check.stderr))


if __name__ == "__main__":
    fx.main(scenario)
