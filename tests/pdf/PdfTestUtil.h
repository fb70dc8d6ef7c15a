// Helpers of the PDF writer tests: writing to memory and running the PDF tools of the system.
#pragma once

#include <functional>
#include <QBuffer>
#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <zlib.h>

#include "pdf/PdfWriter.h"

namespace fxn::pdftest {

// What a fresh in-memory writer holds after fill ran.
inline QByteArray Written(const std::function<void(TPdfWrite&)>& fill,
                          TPdfDocument* doc = nullptr) {
    TPdfWrite w(doc);
    fill(w);
    return w.ToPDFString();
}

// The written value of an object (the body, also for an indirect object).
inline QByteArray Body(TPdfObject& object, TPdfDocument* doc = nullptr) {
    return Written([&](TPdfWrite& w) { object.WriteBody(w); }, doc);
}

// The whole file of a document.
inline QByteArray Save(TPdfDocument& doc) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    doc.SaveToStream(&buffer);
    return buffer.data();
}

// The data of a zlib stream (up to 1 MiB).
inline QByteArray Inflate(const QByteArray& data) {
    QByteArray out(1 << 20, '\0');
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size())) != Z_OK)
        return "damaged stream";
    out.resize(qsizetype(size));
    return out;
}

// The content stream collected so far for the current page.
inline QByteArray Content(TPdfDocument& doc) {
    return doc.Canvas()->Contents()->Writer().ToPDFString();
}

// Runs a tool with an argument vector; false when the tool is not installed.
inline bool HaveTool(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
};

inline ToolResult RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolResult r;
    if (!p.waitForFinished(60000)) return r;
    r.exitCode = p.exitCode();
    r.out = p.readAll();
    return r;
}

}  // namespace fxn::pdftest
