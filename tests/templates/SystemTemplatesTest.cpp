// The templates the program ships: one default template per build kind, found by the catalogue in
// the source tree and beside the built program.
#include <cstdlib>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include "templates/u_Cli_Templates.h"

namespace fxn {
namespace {

// Hands the catalogue two fixed paths. An empty user path limits the search to the system root.
class FixedRoots : public IFxnTemplateRoots {
public:
    FixedRoots(QString system, QString user) : system_(std::move(system)), user_(std::move(user)) {}
    QString GetTemplatesSystemPath() override { return system_; }
    QString GetTemplatesUserPath() override { return user_; }

private:
    QString system_;
    QString user_;
};

// An unset variable gives an empty string, so callers treat "unset" and "set to nothing" alike and
// skip.
QString envPath(const char* name) {
    const char* v = std::getenv(name);
    return v ? QString::fromLocal8Bit(v) : QString();
}

struct KindCase {
    const char* kind;
    const char* folder;
    const char* extension;
    TFxnTemplateGroup group;
};

// The folder column is the bare name of the folder that must be picked as the default. For "code"
// that is "c-consts", where the other kinds use "default".
const KindCase kKinds[] = {
    {"chm", "default", "chm", TFxnTemplateGroup::tgHtml},
    {"code", "c-consts", "h", TFxnTemplateGroup::tgCode},
    {"epub", "default", "epub", TFxnTemplateGroup::tgHtml},
    {"html", "default", "html", TFxnTemplateGroup::tgHtml},
    {"markdown", "default", "md", TFxnTemplateGroup::tgMarkdown},
    {"mobi", "default", "mobi", TFxnTemplateGroup::tgHtml},
    {"pdf", "default", "pdf", TFxnTemplateGroup::tgReport},
    {"qthelp", "default", "qhc", TFxnTemplateGroup::tgHtml},
    {"word", "default", "docx", TFxnTemplateGroup::tgReport},
};

// Shared by the source tree test and the test of the built copy, so both places must satisfy the
// same table. The root is passed with its closing slash.
void expectDefaults(const QString& systemRoot) {
    FixedRoots roots(systemRoot, QString());
    TFxnTemplates catalogue(roots);
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.kind);
        const TFxnTemplateInfo t = catalogue.GetDefaultTemplateFor(c.kind);
        EXPECT_EQ(TFxnTemplatesEx::GetTemplateRawNameFromPath(t.folder), c.folder);
        EXPECT_EQ(t.extension, c.extension);
        EXPECT_TRUE(t.standard);
        EXPECT_EQ(t.GetTemplateGroup(), c.group);
    }
}

TEST(SystemTemplates, EveryBuildKindHasADefaultTemplate) {
    const QString source = envPath("FXN_SOURCE_DIR");
    if (source.isEmpty()) GTEST_SKIP() << "FXN_SOURCE_DIR is not set";
    expectDefaults(source + QStringLiteral("/system/Templates/"));
}

TEST(SystemTemplates, HtmlDefaultDeclaresItsSettingsInFourLanguages) {
    const QString source = envPath("FXN_SOURCE_DIR");
    if (source.isEmpty()) GTEST_SKIP() << "FXN_SOURCE_DIR is not set";
    FixedRoots roots(source + QStringLiteral("/system/Templates/"), QString());
    TFxnTemplates catalogue(roots);
    const TFxnTemplateInfo html = catalogue.GetDefaultTemplateFor("html");
    // The count is asserted because the loop below would pass without checking anything if the
    // list were empty.
    ASSERT_EQ(html.variables.size(), 3u);
    for (const TFxnTemplateVariableInfo& v : html.variables) {
        SCOPED_TRACE(v.id.toStdString());
        EXPECT_FALSE(v.kind.isEmpty());
        // A name equal to the base name counts as untranslated. For the descriptions just the
        // German text is compared.
        EXPECT_NE(v.name_de, v.name);
        EXPECT_NE(v.name_fr, v.name);
        EXPECT_NE(v.name_es, v.name);
        EXPECT_NE(v.description_de, v.description);
    }
}

// Every "<%" of a page script is closed by a "%>" before the next one opens, and no "%>" stands
// outside a script block, so the HTML filter sees the blocks the author meant.
TEST(SystemTemplates, PageScriptsHaveBalancedScriptMarkers) {
    const QString source = envPath("FXN_SOURCE_DIR");
    if (source.isEmpty()) GTEST_SKIP() << "FXN_SOURCE_DIR is not set";
    // Counts the scripts found, since walking a folder that does not exist yields no files and
    // would otherwise pass unnoticed. The minimum at the end catches that.
    int scripts = 0;
    QDirIterator it(source + QStringLiteral("/system/Templates"), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileName().contains(QLatin1String(".pas."))) continue;
        ++scripts;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Carries the state across the whole file: true between an opening and a closing marker. A
        // marker met in the wrong state is reported with its offset, and the scan goes on from
        // there.
        bool inCode = false;
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            const QString pair = text.mid(i, 2);
            if (pair == QLatin1String("<%")) {
                EXPECT_FALSE(inCode) << path.toStdString() << " offset " << i;
                inCode = true;
                // Steps over the second character so that it cannot start another marker. In "<%>"
                // the "%" belongs to the opener; without this step the same "%" would also be read
                // as the start of a "%>".
                ++i;
            } else if (pair == QLatin1String("%>")) {
                EXPECT_TRUE(inCode) << path.toStdString() << " offset " << i;
                inCode = false;
                ++i;
            }
        }
        EXPECT_FALSE(inCode) << path.toStdString() << " ends inside a script block";
    }
    EXPECT_GE(scripts, 9);
}

TEST(SystemTemplates, BuildCopiesThemBesideTheProgram) {
    // The copy beside the program is looked up through its own variable, so this test can run or
    // be skipped independently of the source tree ones.
    const QString bin = envPath("FXN_BIN_DIR");
    if (bin.isEmpty()) GTEST_SKIP() << "FXN_BIN_DIR is not set";
    expectDefaults(bin + QStringLiteral("/Templates/"));
}

}  // namespace
}  // namespace fxn
