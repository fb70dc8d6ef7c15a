// Script fixtures: every cases/*.pas (plain) and cases/*.html (HTML filter) runs and must print
// exactly its .out file.
#include <QDir>
#include <QFile>
#include "ScriptHarness.h"

using namespace fxn::script;
using namespace fxn::script::test;

namespace {

// A file that can't be opened reads as empty text, so a missing .out file is compared as if the
// case should print nothing.
QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(Fixtures, EachCasePrintsItsExpectedOutput) {
    QDir dir(qEnvironmentVariable("FXN_SOURCE_DIR") + "/tests/script/cases");
    const QStringList files = dir.entryList({"*.pas", "*.html"}, QDir::Files, QDir::Name);
    // With no files the loop below would check nothing and the test would pass.
    ASSERT_FALSE(files.isEmpty()) << dir.path().toStdString();
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        // Takes the text before the first dot, so a.pas and a.html would share a.out.
        QString base = name.section('.', 0, 0);
        RunResult r = runScript(readText(dir.filePath(name)), name.endsWith(".html"));
        EXPECT_TRUE(r.compiled && r.ran) << r.messageText().toStdString();
        EXPECT_EQ(r.output.toStdString(), readText(dir.filePath(base + ".out")).toStdString());
    }
}

}  // namespace
