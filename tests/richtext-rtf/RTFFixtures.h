// Documents built in code for the RTF writer tests, and the save into bytes.
#pragma once

#include <QBuffer>
#include <QImage>
#include <memory>

#include "platform/graphics/Picture.h"
#include "richtext/RVData.h"
#include "richtext/RVRTF.h"
#include "richtext/RVTable.h"

namespace fxn::test {

// A document with the plain style of the writer's reference case: text style 0 Arial 10 pt,
// paragraph style 0 with all lengths 0, code page 1252, no templates.
struct RDoc {
    std::unique_ptr<TRVStyle> style = std::make_unique<TRVStyle>();
    std::unique_ptr<TRVDocument> doc = std::make_unique<TRVDocument>(style.get());
    RDoc() {
        style->DefCodePage = 1252;
        style->TextStyles.resize(1);
        style->ParaStyles.resize(1);
        doc->RootProperties.RTFOptions = TRVRTFOptions::FromBits(RVEditorRTFOptionBits);
    }
    TRVDocument* operator->() { return doc.get(); }
    TRVDocument& operator*() { return *doc; }
    int addTextStyle(const TFontInfo& f) {
        style->TextStyles.push_back(f);
        return int(style->TextStyles.size()) - 1;
    }
    int addParaStyle(const TParaInfo& p) {
        style->ParaStyles.push_back(p);
        return int(style->ParaStyles.size()) - 1;
    }
};

inline QByteArray rtf(TRVDocument& d) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    RVSaveRTFToStream(d, b);
    return b.data();
}

// The body after the header: everything from the document hook line on.
inline QByteArray body(const QByteArray& r) {
    const qsizetype at = r.indexOf("\r\n\r\n");
    return at < 0 ? r : r.mid(at);
}

inline void addRun(TCustomRVData& d, const QString& text, int styleNo) {
    d.AddText(text, styleNo, d.GetItem(d.ItemCount() - 1)->ParaNo).SetSameAsPrev(true);
}

inline TRVGraphic pngPicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(200, 30, 30));
    return TRVGraphicObject::FromData(graphics::EncodePng(img));
}

}  // namespace fxn::test
