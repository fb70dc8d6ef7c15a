"""The Tools tab's script editor and template editor on a new project: the script editor opened
from the Tools tab, a script typed into it that adds a topic, run with F9, the new topic read back
in the table of contents; a script of the user's scripts folder run from the Script Editor
button's drop-down adds a second topic; then the template editor duplicates the default HTML
template through its duplicate dialog, and a build of the project through the copy succeeds."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fxnscenario as fx  # noqa: E402

CAPTION = "Added by a script"
TEMPLATE = "Scenario site"

# A build of kind html through the duplicated template, written into the project.
ADD_BUILD = """
var b := FxnBuilds.CreateBuild;
FxnBuilds.SetBuildKind(b, 'html');
FxnBuilds.SetBuildName(b, 'Site');
FxnBuilds.SetBuildTemplate(b, '%s');
FxnBuilds.SetBuildOutput(b, '%s');
FxnProjects.SaveProject;
PrintLn('build ' + b);
"""
MENU_CAPTION = "Added from the menu"
MENU_SCRIPT = "From the menu"
SCRIPT = ("var id := FxnTopics.CreateTopic;\n"
          "FxnTopics.SetTopicCaption(id, '" + CAPTION + "');\n"
          "PrintLn('created ' + id);\n")


def toc(program):
    return program.find("tree", "Table of contents")


def new_project(program):
    fx.click(program.find("list item", "New Project"))
    fx.fill_new_project(program)
    toc(program)


def tools_tab(program):
    fx.click(program.find("page tab", "Tools"))


def run_script_from_the_editor(program):
    tools_tab(program)
    fx.press(program.find("push button", "Script Editor"))
    editor_window = program.window(None, "Script authoring and execution")
    code = fx.find(editor_window, "text", "Script")
    fx.click(code)
    fx.key("ctrl+a", "Delete")
    fx.type_text(SCRIPT)
    fx.wait_for("the typed script", lambda: "SetTopicCaption" in fx.text_of(code))
    fx.key("F9")
    messages = fx.find(editor_window, "list", "Messages")
    fx.wait_for("the run's last line", lambda: "[Info] Done." in fx.tree_items(messages) and
                any(i.startswith("created ") for i in fx.tree_items(messages)))
    fx.screenshot("script-run")
    fx.press(fx.find(editor_window, "push button", "Close"))
    # The typed script is unsaved: not saving it.
    answer_no(program, "The current project has been modified. Do you want to save it first ?")
    fx.wait_for("the script editor to close", lambda: not [
        w for w in program.windows() if w.name == "Script authoring and execution"])
    # The new topic is a child of the project topic.
    tree = toc(program)
    fx.click(fx.find(tree, "table cell", contains="Title"))
    fx.key("Right")
    fx.wait_for("the new topic in the contents (read %r)" % fx.tree_items(tree),
                lambda: CAPTION in fx.tree_items(tree))
    fx.screenshot("topic-added")


def write_menu_script():
    """A script in the user's scripts folder: the drop-down lists it after the program's own."""
    folder = os.path.join(os.environ["HOME"], "Documents", "Folionix", "Scripts")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, MENU_SCRIPT + ".pas"), "w") as f:
        f.write("var id := FxnTopics.CreateTopic;\n"
                "FxnTopics.SetTopicCaption(id, '" + MENU_CAPTION + "');\n"
                "PrintLn('menu ' + id);\n")


def run_script_from_the_drop_down(program):
    tools_tab(program)
    button = program.find("push button", "Script Editor")
    # The pop-up menu is not on the accessibility bus: the user's script is its last entry, the
    # first that Up reaches.
    fx.open_popup(program, lambda: fx.press(button, "ShowMenu"), "the Script Editor drop-down")
    fx.screenshot("scripts-drop-down")
    fx.key("Up", "Return")
    window = program.window(None, "Script authoring and execution")
    messages = fx.find(window, "list", "Messages")
    fx.wait_for("the menu script's run", lambda: "[Info] Done." in fx.tree_items(messages) and
                any(i.startswith("menu ") for i in fx.tree_items(messages)))
    fx.screenshot("script-from-the-menu")
    # Unless the editor closes itself after a run ("AutoClose"), it is closed here.
    def editor_open():
        return [w for w in program.windows() if w.name == "Script authoring and execution"]

    def question():
        return [w for w in program.windows("alert") if fx.find_all(w, "push button", contains="No")]

    if editor_open():
        fx.press(fx.find(window, "push button", "Close"))
    asked = fx.wait_for("the script editor to close or ask",
                        lambda: question() or (not editor_open() and "closed"))
    if asked != "closed":
        fx.press(fx.find(asked[0], "push button", contains="No"))
    fx.wait_for("the script editor to close", lambda: not editor_open())
    tree = toc(program)
    fx.wait_for("the menu's topic in the contents (read %r)" % fx.tree_items(tree),
                lambda: MENU_CAPTION in fx.tree_items(tree))


def user_template_folder():
    """The duplicated template's folder under the private HOME, once it exists."""
    for root, dirs, _ in os.walk(os.environ["HOME"]):
        if TEMPLATE in dirs and os.path.basename(root) == "html":
            return os.path.join(root, TEMPLATE)
    return None


def duplicate_the_html_template(program):
    tools_tab(program)
    fx.press(program.find("push button", "Templates Editor"))
    window = program.window("dialog", "Edit template")
    # The selector comes first; the bus names a combo box by its current entry.
    selector = fx.find(window, "combo box")
    # Every kind's standard template is "Default", listed in kind order: chm, epub, html, ...
    fx.open_popup(program, lambda: fx.click(selector), "the template list")
    fx.key("Down", "Down", "Return")
    fx.wait_for("the standard template's warning", lambda: fx.find_all(
        window, "label", "Standard template can't be modified. Duplicate it first."))
    fx.click(fx.find(window, "push button", "Duplicate"))
    prompt = program.window("dialog", "Duplicate template")
    # An HTML template keeps its kind: the dialog offers no choice of it.
    fx.check(not fx.find_all(prompt, "radio button", "PDF"), "no kind choice for HTML")
    name = fx.find(prompt, "text", "New template name :")
    fx.click(name)
    fx.key("ctrl+a")
    fx.type_text(TEMPLATE)
    fx.screenshot("template-duplicate-dialog")
    fx.press(fx.find(prompt, "push button", "Duplicate"))
    folder = fx.wait_for("the copy in the user templates", user_template_folder)
    # The folder is made before the copy's files are written into it.
    fx.wait_for("the copy has its settings",
                lambda: os.path.isfile(os.path.join(folder, "template.info")))
    fx.screenshot("template-duplicated")
    fx.press(fx.find(window, "push button", "Save"))
    fx.wait_for("the template editor to close",
                lambda: not [w for w in program.windows() if w.name == "Edit template"])


def save_project(program, project):
    # The main window takes the keys again: a click in its contents.
    fx.click(fx.find(toc(program), "table cell", CAPTION))
    fx.save_project_as(program, project)


def build_through_the_copy(project):
    output = os.path.join(os.environ["HOME"], "site", "index.html")
    out = fx.run_script(project, "script", "-execute=" + ADD_BUILD % (TEMPLATE, output))
    fx.check("build " in out, "the build was added (%s)" % out)
    r = subprocess.run([fx.fxn7_path(), project, "build", "-only=Site"], capture_output=True,
                       text=True, timeout=300, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    fx.check(r.returncode == 0, "the build through the copy failed: %s" % r.stdout[-2000:])
    fx.check(os.path.isfile(output), "the built page %s" % output)


def answer_no(program, question):
    """Answers No to the program's question (a message box: an alert on the bus)."""
    box = fx.wait_for("the question %r" % question, lambda: next(
        (w for w in program.windows("alert") if fx.find_all(w, "label", question)), None))
    fx.press(fx.find(box, "push button", contains="No"))


def scenario():
    write_menu_script()
    program = fx.Program()
    program.window("frame")
    new_project(program)
    run_script_from_the_editor(program)
    run_script_from_the_drop_down(program)
    duplicate_the_html_template(program)
    project = os.path.join(os.environ["HOME"], "Documents", "scripted.fxn")
    save_project(program, project)
    fx.exit_program(program)
    build_through_the_copy(project)


if __name__ == "__main__":
    fx.main(scenario)
