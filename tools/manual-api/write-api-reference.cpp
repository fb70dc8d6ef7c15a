// Writes the manual's reference of the script API "FxnApi" as a Markdown page, from the unit the
// script host declares: the global objects, then each class with its ancestor and members, the
// functions, enumerations, records and array types. The page is written whole on every build, so
// the manual never lags the declarations.
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include "templates/Fxn.Cli.Scripter.DWS.Reg.Exposer.h"
#include "templates/Fxn.Cli.Services.Scripter.DWS.h"

using namespace fxn;

namespace {

// The Markdown of the listing: a section per class, the other declarations grouped by kind.
QString markdownOf(const QStringList& aListing) {
    QStringList globals, functions, types, out;
    QString section;
    QStringList members;
    auto closeClass = [&] {
        if (section.isEmpty()) return;
        out << QStringLiteral("### ") + section << QString();
        if (!members.isEmpty())
            out << QStringLiteral("```") << members << QStringLiteral("```") << QString();
        section.clear();
        members.clear();
    };
    for (const QString& line : aListing) {
        if (line.startsWith(u' ')) {
            members << line.trimmed();
            continue;
        }
        closeClass();
        if (line.startsWith(QLatin1String("class "))) {
            const QString name = line.mid(6).section(u'(', 0, 0);
            const QString ancestor = line.section(u'(', 1).chopped(1);
            section = name + QStringLiteral(" (from ") + ancestor + u')';
        } else if (line.startsWith(QLatin1String("var "))) {
            globals << line;
        } else if (line.startsWith(QLatin1String("function ")) ||
                   line.startsWith(QLatin1String("procedure "))) {
            functions << line;
        } else {
            types << line;
        }
    }
    closeClass();
    QStringList page;
    page << QStringLiteral(
                "Every script and template reaches the project through these "
                "objects, whose classes follow. The listing is the script host's "
                "own, written when the manual is built.")
         << QString() << QStringLiteral("## Global objects") << QString() << QStringLiteral("```")
         << globals << QStringLiteral("```") << QString() << QStringLiteral("## Functions")
         << QString() << QStringLiteral("```") << functions << QStringLiteral("```") << QString()
         << QStringLiteral("## Types") << QString() << QStringLiteral("```") << types
         << QStringLiteral("```") << QString() << QStringLiteral("## Classes") << QString() << out;
    return page.join(u'\n') + u'\n';
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: write-api-reference <page.md>\n";
        return 2;
    }
    TFxnCliServiceScripter_DWS host;
    host.RegisterAll();
    script::Unit* unit = host.Engine().findUnit(QStringLiteral("FxnApi"));
    if (!unit) {
        QTextStream(stderr) << "the script host declares no unit FxnApi\n";
        return 1;
    }
    QFile page(QString::fromLocal8Bit(argv[1]));
    if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream(stderr) << "cannot write " << page.fileName() << '\n';
        return 1;
    }
    page.write(markdownOf(FxnApiDumpUnit(*unit).split(u'\n', Qt::SkipEmptyParts)).toUtf8());
    return page.error() == QFile::NoError ? 0 : 1;
}
