// Shared helpers of the rich-text tests: documents built in code and stream byte helpers.
#pragma once

#include <memory>
#include <QBuffer>
#include <QByteArray>

#include "richtext/RVData.h"
#include "richtext/RVFStream.h"

namespace fxn::test {

// A root document with its own style component.
struct Doc {
    std::unique_ptr<TRVStyle> style = std::make_unique<TRVStyle>();
    std::unique_ptr<TRVDocument> doc = std::make_unique<TRVDocument>(style.get());
    TRVDocument* operator->() { return doc.get(); }
    TRVDocument& operator*() { return *doc; }
};

inline QByteArray save(TRVDocument& d) {
    return SaveRVFToBytes(d);
}

inline bool load(TRVDocument& d, const QByteArray& bytes) {
    return LoadRVFFromBytes(d, bytes);
}

inline bool insert(TRVDocument& d, const QByteArray& bytes, int index) {
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    return InsertRVFFromStream(d, b, index);
}

// Splits a stream at CR LF for inspecting text lines (binary parts stay inside lines).
inline QList<QByteArray> lines(const QByteArray& s) {
    return s.split('\n');
}

// A small PNG picture.
QByteArray samplePng(int w = 3, int h = 2);

// A document holding one of every item kind.
void BuildEveryKind(Doc& d);

}  // namespace fxn::test
