// Colours one source file to a complete HTML document with our exporter:
// highlight_runner <language> <file> <out.html> [<syntax file>]
#include <cstdio>
#include <QFile>

#include "platform/syntax/Syntax.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const fxn::syntax::Language* l = fxn::syntax::FindLanguage(QString::fromLocal8Bit(argv[1]));
    QFile in(QString::fromLocal8Bit(argv[2]));
    if (!l || !in.open(QIODevice::ReadOnly)) return 2;
    fxn::syntax::Highlighter h(*l);
    // The colours of a syntax file (optional).
    if (argc > 4) h.LoadFromFile(QString::fromLocal8Bit(argv[4]));
    fxn::syntax::ExportOptions o;
    o.FontName = QStringLiteral("DejaVu Sans Mono");
    const QByteArray html =
        fxn::syntax::ExportHtml(h, fxn::syntax::SplitLines(QString::fromUtf8(in.readAll())), o);
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly)) return 2;
    out.write(html);
    return 0;
}
