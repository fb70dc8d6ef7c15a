// Runs one script file with the script engine: script_runner <file> [--html]
// Output goes to a buffer whose length is printed at the end, so printing costs no terminal time.
#include <cstdio>
#include <QFile>
#include "platform/script/Script.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::ReadOnly)) return 2;
    QString src = QString::fromUtf8(f.readAll());
    bool html = argc > 2 && QByteArray(argv[2]) == "--html";
    fxn::script::Engine e;
    QString out;
    e.output = [&](const QString& s) { out += s; };
    QList<fxn::script::Message> msgs;
    auto p = e.compile(src, QString::fromLocal8Bit(argv[1]), html, msgs);
    bool ok = !p->hasErrors() && e.execute(*p, msgs);
    for (auto& m : msgs) std::fprintf(stderr, "%d:%d %s\n", m.line, m.column, qPrintable(m.text));
    std::printf("%s\n", qPrintable(out.right(60)));
    std::printf("output length %lld\n", (long long)out.size());
    return ok ? 0 : 1;
}
