// Every script of the templates the program ships compiles against the declared API without an
// error or a warning.
#include <QDirIterator>
#include <QFile>

#include "ApiFixture.h"

using namespace fxn;
using namespace fxn::test;

namespace {

TEST(SystemTemplates, EveryScriptCompilesWithoutMessages) {
    const QString root =
        qEnvironmentVariable("FXN_SOURCE_DIR") + QStringLiteral("/system/Templates");
    QStringList kinds;
    int scripts = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString kind = path.mid(root.size() + 1).section(u'/', 0, 0);
        if (!kinds.contains(kind)) kinds << kind;
        // The dot after "pas" is needed: page.pas.html is compiled, a plain x.pas is passed over.
        // Its kind has already been counted above.
        if (!it.fileName().contains(QLatin1String(".pas."))) continue;
        SCOPED_TRACE(path.toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // A fresh host for each script keeps the messages of one out of the next.
        ApiHost api;
        EXPECT_TRUE(api.Compile(QString::fromUtf8(f.readAll()), true));
        EXPECT_EQ(ApiHost::Messages(api.host.GetMessagesCompile()).toStdString(), "");
        ++scripts;
    }
    EXPECT_EQ(kinds.size(), 9) << kinds.join(u',').toStdString();
    // Without this an empty folder walk would compile nothing and still pass this part.
    EXPECT_GT(scripts, 0);
}

}  // namespace
