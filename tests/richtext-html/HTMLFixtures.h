// Documents built in code for the HTML and text writer tests.
#pragma once

#include <QBuffer>
#include <QImage>
#include <memory>

#include "platform/graphics/Picture.h"
#include "richtext/RVData.h"
#include "richtext/RVHTML.h"
#include "richtext/RVTable.h"

namespace fxn::test {

// The document keeps a pointer to the style collection, so the order of these members matters:
// style is created first and destroyed last.
struct HDoc {
    std::unique_ptr<TRVStyle> style = std::make_unique<TRVStyle>();
    std::unique_ptr<TRVDocument> doc = std::make_unique<TRVDocument>(style.get());
    TRVDocument* operator->() { return doc.get(); }
    TRVDocument& operator*() { return *doc; }
};

inline TRVSaveOptions editorOptions() {
    return TRVSaveOptions::FromBits(RVEditorHTMLOptionBits);
}

inline QByteArray html(TRVDocument& d, TRVSaveOptions o, const QString& path = {},
                       TRVHTMLSavingData* sd = nullptr) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    RVSaveHTMLToStreamEx(d, b, path, QStringLiteral("Test page"), {}, {}, {}, {}, o, sd);
    return b.data();
}

// Text continuing the current line.
inline void addRun(TCustomRVData& d, const QString& text, int styleNo) {
    // The new text takes its paragraph number from the last item and is then joined to that line.
    // The document must already hold an item, as an empty one would ask for index -1.
    d.AddText(text, styleNo, d.GetItem(d.ItemCount() - 1)->ParaNo).SetSameAsPrev(true);
}

// A one-level-per-entry list style: bullet, decimal, lower-alpha.
inline int addList(TRVStyle& st) {
    TRVListInfo list;
    list.Levels.resize(3);
    list.Levels[0].ListType = rvlstBullet;
    // The number in a format string is the level whose counter is shown, counted from 0, so level
    // 1 uses %1 and level 2 uses %2. The bullet level has only its character.
    list.Levels[0].FormatString = QString(QChar(0x2022));
    list.Levels[0].LeftIndent = 24;
    list.Levels[1].ListType = rvlstDecimal;
    list.Levels[1].FormatString = QStringLiteral("%1:s.");
    list.Levels[1].LeftIndent = 48;
    list.Levels[2].ListType = rvlstLowerAlpha;
    list.Levels[2].FormatString = QStringLiteral("%2:s)");
    list.Levels[2].LeftIndent = 72;
    st.ListStyles.push_back(list);
    return int(st.ListStyles.size()) - 1;
}

inline void addListItem(TCustomRVData& d, int listNo, int level, const QString& text) {
    auto m = std::make_unique<TRVMarkerItemInfo>(&d);
    m->ListNo = listNo;
    m->Level = level;
    // The marker is handed over here and m is empty afterwards, so list number and level are set
    // before.
    d.AddItem(std::move(m), 0);
    // The text must join the marker's line, or it would start a paragraph of its own outside the
    // list item.
    addRun(d, text, 0);
}

// Encodes a plain one-colour image as PNG and builds the graphic from those bytes, so no picture
// file is needed. The default sides differ, which lets swapped width and height show up.
inline TRVGraphic pngPicture(QRgb colour, int w = 8, int h = 6) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return TRVGraphicObject::FromData(graphics::EncodePng(img));
}

}  // namespace fxn::test
