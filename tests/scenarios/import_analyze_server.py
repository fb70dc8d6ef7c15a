"""Import, analysis and the remote server from the window: a Markdown file and a help file
compiled by chmcmd imported through the import dialog (their topics appear in the contents with
their text); a topic that another links to deleted, the analyzer run on the project lists the
broken link; then a server program on loopback reached through the server dialog, a project made
there and opened."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402

MARKDOWN = "# Harbour\n\nBoats moor at the east quay.\n\n# Fees\n\nMooring costs ten a night.\n"
PASSWORD = "quay-Pa55"


def sitemap_entry(name, page):
    return ('<li><object type="text/sitemap"><param name="Name" value="%s">'
            '<param name="Local" value="%s"></object>\n' % (name, page))


def compile_help(folder):
    """A help project of two pages, the first linking to the second, compiled by chmcmd."""
    os.makedirs(folder, exist_ok=True)
    files = {
        "help.hhp": "[OPTIONS]\nCompiled file=help.chm\nContents file=toc.hhc\n"
                    "Default topic=tides.htm\nTitle=Tides\n\n[FILES]\ntides.htm\nlocks.htm\n",
        "toc.hhc": "<html><body><ul>\n" + sitemap_entry("Tides", "tides.htm") +
                   sitemap_entry("Locks", "locks.htm") + "</ul></body></html>\n",
        "tides.htm": '<html><body><p>High water at noon, see <a href="locks.htm">the locks</a>.'
                     '</p></body></html>',
        "locks.htm": "<html><body><p>The lock opens twice a day.</p></body></html>",
    }
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    subprocess.run(["chmcmd", "help.hhp"], cwd=folder, check=True, capture_output=True,
                   timeout=120)
    path = os.path.join(folder, "help.chm")
    fx.check(os.path.isfile(path), "chmcmd made no help file")
    return path


def enabled(acc):
    return acc.getState().contains(fx.pyatspi.STATE_ENABLED)


def toc(program):
    return program.find("tree", "Table of contents")


def open_backstage(program):
    fx.press(program.find("push button", "File"))


def import_file(program, path, split):
    open_backstage(program)
    fx.press(program.find("push button", "Import"))
    dialog = program.window("dialog", "Import files and folders")
    edit = fx.find(dialog, "text", "Select file")
    fx.click(edit)
    fx.type_text(path)
    fx.wait_for("the path in the import dialog", lambda: fx.text_of(edit) == path)
    if split:
        fx.press(fx.find(dialog, "check box", "Try to split document into multiple topics"))
    fx.screenshot("import-" + os.path.basename(path))
    fx.press(fx.find(dialog, "push button", "Import"))
    fx.wait_for("the import dialog to close",
                lambda: not [w for w in program.windows("dialog")
                             if w.name == "Import files and folders"], 60)


def answer_question(program, button, timeout=5):
    """Presses a button of a message box when one comes up."""
    try:
        answer = program.find("push button", button, timeout=timeout)
    except fx.ScenarioFailure:
        return
    fx.press(answer)


def check_text(program, caption, text):
    fx.click(fx.find(toc(program), "table cell", caption))
    editor = program.find("text", "Topic Editor")
    fx.wait_for("the text of %r in the topic editor (read %r)" % (caption, fx.text_of(editor)),
                lambda: text in fx.text_of(editor), 10)


def import_and_analyze(home):
    markdown = os.path.join(home, "harbour.md")
    with open(markdown, "w") as f:
        f.write(MARKDOWN)
    chm = compile_help(os.path.join(home, "help"))

    program = fx.Program(log_name="fxn7-import")
    program.window("frame")
    import_file(program, markdown, split=True)
    tree = toc(program)
    fx.wait_for("the Markdown topics in the contents",
                lambda: {"Harbour", "Fees"} <= set(fx.tree_items(tree)), 30)
    check_text(program, "Fees", "Mooring costs ten a night.")
    import_file(program, chm, split=False)
    fx.wait_for("the help file's topics in the contents",
                lambda: {"Tides", "Locks"} <= set(fx.tree_items(tree)), 60)
    check_text(program, "Tides", "High water at noon")
    fx.screenshot("imported")

    # The page the first help topic links to goes: its link is broken.
    fx.click(fx.find(tree, "table cell", "Locks"))
    fx.press(program.find("push button", "Delete"))
    answer_question(program, "Yes")
    fx.wait_for("the deleted topic gone from the contents",
                lambda: "Locks" not in fx.tree_items(tree), 20)

    fx.press(program.find("push button", "Analyze project"))
    analyzer = program.window("dialog", "Project analyzer")
    fx.press(fx.find(analyzer, "push button", "Analyze"))
    fx.wait_for("the run to end", lambda: fx.find_all(analyzer, "push button", "Refresh"), 60)
    fx.click(fx.find(analyzer, "list item", contains="Hyperlinks"))
    grid = fx.find(analyzer, "tree", "Hyperlinks")
    fx.wait_for("the broken link on the hyperlinks page",
                lambda: fx.find_all(grid, "table cell", "<Broken>"), 20)
    fx.screenshot("analyzer-broken-link")
    fx.press(fx.find(analyzer, "push button", "Close"))
    program.kill()


def start_server(home):
    server = os.path.join(os.environ["FXN_BIN_DIR"], "fxn7svr")
    config = os.path.join(home, "fxn7svr.json")
    projects = os.path.join(home, "server-projects")
    os.makedirs(projects, exist_ok=True)
    subprocess.run([server, "--config", config, "--set-user", "alice", "--iterations", "1000"],
                   input=PASSWORD + "\n", text=True, check=True, timeout=60)
    process = subprocess.Popen([server, "--config", config, "--port", "0", "--projects",
                                projects], stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    fx.check("port" in line, "fxn7svr printed %r" % line)
    return process, line.split("port")[-1].strip(), projects


def remote_project(home):
    server, port, projects = start_server(home)
    try:
        program = fx.Program(log_name="fxn7-server")
        program.window("frame")
        open_backstage(program)
        fx.press(program.find("push button", "Connect to Server"))
        dialog = program.window("dialog", "Remote Server...")
        # The password edit reads as a password text, masked.
        for role, label, value in (("text", "Port", port), ("text", "Username", "alice"),
                                   ("password text", "Password", PASSWORD)):
            edit = fx.find(dialog, role, label)
            fx.click(edit)
            fx.key("ctrl+a")
            fx.type_text(value)
        fx.press(fx.find(dialog, "push button", "Connect to Server..."))
        new = fx.find(dialog, "push button", "New")
        fx.wait_for("the connected dialog (\"New\" enabled)", lambda: enabled(new), 30)
        fx.screenshot("server-connected")
        # Buttons that open a modal dialog are clicked: their action would wait for it.
        fx.click(fx.find(dialog, "push button", "New"))
        name = program.window("dialog", "New project")
        edit = fx.find(name, "text", "Project name")
        fx.click(edit)
        fx.key("ctrl+a")
        fx.type_text("Quay")
        fx.click(fx.find(name, "push button", "Create project"))
        fx.wait_for("the project file on the server",
                    lambda: os.path.isfile(os.path.join(projects, "Quay.fxn")), 30)
        fx.wait_for("the server dialog to close",
                    lambda: not [w for w in program.windows("dialog")
                                 if w.name == "Remote Server..."], 30)
        tree = toc(program)
        fx.wait_for("the remote project in the contents", lambda: fx.tree_items(tree), 30)
        open_backstage(program)
        fx.find(program.app(), "push button", "Disconnect")
        fx.screenshot("server-project-open")
        program.kill()
    finally:
        server.terminate()
        server.wait(30)


def scenario():
    home = os.environ["HOME"]
    import_and_analyze(home)
    remote_project(home)


if __name__ == "__main__":
    fx.main(scenario)
