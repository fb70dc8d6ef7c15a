// The applications for a file type, from fixture XDG folders, and their command lines.
#include "platform/desktop/DesktopApps.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

using namespace fxn::desktop;

namespace {

// Returns void because ASSERT_TRUE can only leave a void function. A failed open is recorded as a
// fatal failure and ends this helper, while the calling test runs on.
void writeFile(const QString& path, const QByteArray& text, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// The name serves as the command too, and extra lands after the MimeType line, still inside the
// same group. Callers end the mime list with a semicolon and each extra line with a line break.
QByteArray entry(const char* name, const char* mime, const char* extra = "") {
    return QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + name +
           " %f\nMimeType=" + mime + "\n" + extra;
}

// XDG folders of their own: a home data folder, a system data folder and a config folder.
struct Fixture {
    // Declared first because the three paths below are built from it in declaration order. The
    // folders vanish with the fixture, while the environment variables stay set until the next
    // Fixture overwrites them.
    QTemporaryDir dir;
    QString home = dir.filePath("home"), system = dir.filePath("system"),
            config = dir.filePath("config");
    Fixture() {
        qputenv("XDG_DATA_HOME", home.toUtf8());
        // The MIME database stays the system's (Qt finds it through the data folders).
        const QString mimeOnly = dir.filePath("mime-only");
        // This folder holds only the link to the MIME database and no applications folder, so it
        // adds no programs of the machine to the results.
        QDir().mkpath(mimeOnly);
        QFile::link("/usr/share/mime", mimeOnly + "/mime");
        qputenv("XDG_DATA_DIRS", (system + ":" + mimeOnly).toUtf8());
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_CONFIG_DIRS", dir.filePath("none").toUtf8());
    }
    void app(const QString& folder, const QString& id, const QByteArray& text) {
        writeFile(folder + "/applications/" + id, text);
    }
};

QStringList ids(const QList<DesktopApp>& apps) {
    QStringList out;
    for (const auto& a : apps) out << a.id;
    return out;
}

// The lookup runs on C source text, whose ancestor is plain text. An entry can therefore qualify
// by being a default, by being added, by its own MimeType or by the ancestor's, and each entry
// meant to drop out has one reason of its own.
TEST(DesktopApps, DefaultsAddedThenOthersWithAncestorsAndHiddenOnesLeftOut) {
    Fixture fx;
    fx.app(fx.system, "viewer.desktop", entry("viewer", "text/plain;"));
    fx.app(fx.system, "coder.desktop", entry("coder", "text/x-csrc;"));
    fx.app(fx.system, "added.desktop", entry("added", "image/png;"));
    fx.app(fx.system, "removed.desktop", entry("removed", "text/plain;"));
    // An entry in a subfolder gets an id with the slash turned into a dash, so this one is
    // expected as kde-kate.desktop.
    fx.app(fx.system, "kde/kate.desktop", entry("kate", "text/plain;"));
    fx.app(fx.system, "hidden.desktop", entry("hidden", "text/plain;", "Hidden=true\n"));
    fx.app(fx.system, "nodisplay.desktop", entry("nodisplay", "text/plain;", "NoDisplay=true\n"));
    fx.app(fx.system, "terminal.desktop", entry("terminal", "text/plain;", "Terminal=true\n"));
    fx.app(fx.system, "missing.desktop",
           entry("missing", "text/plain;", "TryExec=/nonexistent/program\n"));
    fx.app(fx.system, "link.desktop",
           "[Desktop Entry]\nType=Link\nName=link\nURL=x\nMimeType=text/plain;\n");
    // The home folder's entry of the same id wins over the system's.
    fx.app(fx.system, "shadow.desktop", entry("shadow", "text/plain;"));
    fx.app(fx.home, "shadow.desktop", entry("shadow", "text/plain;", "Hidden=true\n"));
    // nothere.desktop has no entry file, so the default falls to coder.desktop. added.desktop
    // claims only image/png and gets in through its association alone, while removed.desktop loses
    // the plain text type it claims.
    writeFile(fx.config + "/mimeapps.list",
              "[Default Applications]\ntext/x-csrc=nothere.desktop;coder.desktop;\n"
              "[Added Associations]\ntext/x-csrc=added.desktop;\n"
              "[Removed Associations]\ntext/plain=removed.desktop;\n");

    // The order is part of the result: the default first, then the added association, then the
    // programs of the ancestor type sorted by id here.
    EXPECT_EQ(
        ids(ApplicationsForMimeType("text/x-csrc")),
        (QStringList{"coder.desktop", "added.desktop", "kde-kate.desktop", "viewer.desktop"}));
    EXPECT_EQ(ids(ApplicationsForMimeType("text/plain")),
              (QStringList{"kde-kate.desktop", "viewer.desktop"}));
    // A type without programs gives an empty list and does not fall back to those of another type.
    EXPECT_EQ(ids(ApplicationsForMimeType("application/x-nothing")), QStringList{});
}

// Each row turns one Exec line and its files into the program and its arguments. %F and %U spread
// over several arguments, %U and %u give file URLs, an empty pair of quotes stays as an empty
// argument, and an unclosed quote gives an empty list. Without a field code the files are not
// appended.
TEST(DesktopApps, ExecLinesBecomeArgumentVectors) {
    const QStringList two{"/t/a b.txt", "/t/c.txt"};
    struct Row {
        const char* exec;
        QStringList files;
        QStringList expected;
    };
    const Row rows[] = {
        {"edit %f", {"/t/a b.txt"}, {"edit", "/t/a b.txt"}},
        {"edit %F", two, {"edit", "/t/a b.txt", "/t/c.txt"}},
        {"edit %U", two, {"edit", "file:///t/a%20b.txt", "file:///t/c.txt"}},
        {"edit --file=%f", {"/t/x"}, {"edit", "--file=/t/x"}},
        {"edit %u", {"/t/x"}, {"edit", "file:///t/x"}},
        {"edit %i %c %k 100%% %f", {"/t/x"}, {"edit", "100%", "/t/x"}},
        {"\"/opt/my app/run\" \"a \\\"q\\\" \\$HOME \\\\\" %f",
         {"/t/x"},
         {"/opt/my app/run", "a \"q\" $HOME \\", "/t/x"}},
        {"edit   \"\"  %f", {"/t/x"}, {"edit", "", "/t/x"}},
        {"edit \"open", {"/t/x"}, {}},
        {"edit", {"/t/x"}, {"edit"}},
    };
    for (const Row& r : rows) {
        DesktopApp app;
        app.exec = QString::fromUtf8(r.exec);
        EXPECT_EQ(CommandLine(app, r.files), r.expected) << r.exec;
    }
}

// Two layers of escapes are at work: the entry's own \s becomes a space first, and only then is
// the command split. "run\s%f" thus gives two arguments; splitting first would give one.
TEST(DesktopApps, EscapesOfTheEntryAreResolvedBeforeTheCommandIsSplit) {
    Fixture fx;
    fx.app(
        fx.system, "esc.desktop",
        "[Desktop Entry]\nType=Application\nName=Esc\\sApp\nExec=run\\s%f\nMimeType=text/plain;\n");
    const auto apps = ApplicationsForMimeType("text/plain");
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[0].name, "Esc App");
    EXPECT_EQ(CommandLine(apps[0], {"/t/x"}), (QStringList{"run", "/t/x"}));
}

TEST(DesktopApps, AFileNameWithSpacesAndQuotesReachesTheProgramAsOneArgument) {
    Fixture fx;
    const QString stub = fx.dir.filePath("stub.sh");
    // The arguments are written aside and moved into place whole, so the file shows complete.
    writeFile(stub,
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\n"
              "mv \"$0.part\" \"$0.out\"\n",
              true);
    // Quotes, a semicolon, spaces and a command substitution in one name: a shell between the
    // caller and the program would split or expand it, and the output would differ.
    const QString file = fx.dir.filePath("it's a \"file\"; $(x).png");
    writeFile(file, "x");
    DesktopApp app;
    app.id = "stub.desktop";
    app.exec = "\"" + stub + "\" --open %f";
    QString error;
    ASSERT_TRUE(StartApplication(app, {file}, &error)) << error.toStdString();
    QFile result(stub + ".out");
    // The program runs in a process of its own, so the test polls for its output for at most 400
    // times 50 ms, which is 20 seconds.
    for (int k = 0; k < 400 && !result.exists(); ++k) QThread::msleep(50);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(result.readAll()), "--open\n" + file + "\n");
}

// The unclosed quote leaves no argument at all, so there is no program to start. The message has
// to name the entry by its id.
TEST(DesktopApps, AnEntryWithoutACommandIsRefused) {
    DesktopApp app;
    app.id = "broken.desktop";
    app.exec = "\"open";
    QString error;
    EXPECT_FALSE(StartApplication(app, {"/t/x"}, &error));
    EXPECT_TRUE(error.contains("broken.desktop"));
}

}  // namespace
