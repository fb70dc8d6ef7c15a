/*
 * Turns text styles into font, b, i, u, s, sub and sup tags and starts the document writer in its
 * form without a style sheet. The public tag functions reduce text styles and marker fonts to one
 * FontFace, which open and close compare with a base style. Each opening call needs its closing
 * call with the same style, base and flags, because both work out the differences anew and keep no
 * record. The save functions fill a fresh TRVHTMLSavingData and hand the walk to
 * RVSaveHTMLDataToStream.
 */
#include "richtext/RVHTMLClassic.h"
#include "platform/files/SaveFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include "richtext/RVHTMLText.h"

namespace fxn {

namespace {

struct FontFace {
    int points;
    TColor color;
    QString name;
    TFontStyles style;
};

QString intAttr(const TRVHTMLSavingData& sd, int v) {
    return QString::fromLatin1(sd.GetIntAttrVal(v));
}

// Only attributes that differ from the base are collected when relative is set, and with none of
// them no font element is opened. For a base of 10 points and a run of 12 that differs only in
// size, the result is a font tag with size 3.
QString open(const TRVHTMLSavingData& sd, const FontFace& s, const FontFace& b, bool relative,
             bool withFace) {
    QString attrs;
    if (!relative || s.points != b.points)
        attrs += QStringLiteral(" size=") + intAttr(sd, RVHTMLFontSize(s.points));
    if (!relative || s.color != b.color)
        attrs +=
            QStringLiteral(" color=") +
            QString::fromLatin1(RVHTMLColor(s.color == clWindowText ? clBlack : s.color, true));
    if (withFace && (!relative || s.name.compare(b.name, Qt::CaseInsensitive) != 0))
        attrs += QStringLiteral(" face=\"") + s.name + u'"';
    QString r;
    if (!attrs.isEmpty()) r = QStringLiteral("<font") + attrs + u'>';
    static const std::pair<TFontStyle, const char*> tags[] = {
        {fsBold, "b"}, {fsItalic, "i"}, {fsUnderline, "u"}, {fsStrikeOut, "s"}};
    if (!relative) {
        for (auto [f, t] : tags)
            if (s.style.Has(f)) r += QStringLiteral("<%1>").arg(QLatin1String(t));
    } else {
        // Tags the base has open but this style lacks are closed in reverse of the opening order,
        // then the style's own are opened. A plain run on a bold base therefore starts with the
        // closing b tag, and close opens b again.
        for (int k = 3; k >= 0; --k)
            if (b.style.Has(tags[k].first) && !s.style.Has(tags[k].first))
                r += QStringLiteral("</%1>").arg(QLatin1String(tags[k].second));
        for (auto [f, t] : tags)
            if (s.style.Has(f) && !b.style.Has(f))
                r += QStringLiteral("<%1>").arg(QLatin1String(t));
    }
    return r;
}

QString close(const FontFace& s, const FontFace& b, bool relative, bool withFace) {
    static const std::pair<TFontStyle, const char*> tags[] = {
        {fsBold, "b"}, {fsItalic, "i"}, {fsUnderline, "u"}, {fsStrikeOut, "s"}};
    QString r;
    if (relative) {
        for (int k = 3; k >= 0; --k)
            if (s.style.Has(tags[k].first) && !b.style.Has(tags[k].first))
                r += QStringLiteral("</%1>").arg(QLatin1String(tags[k].second));
        for (auto [f, t] : tags)
            if (b.style.Has(f) && !s.style.Has(f))
                r += QStringLiteral("<%1>").arg(QLatin1String(t));
    } else {
        for (int k = 3; k >= 0; --k)
            if (s.style.Has(tags[k].first))
                r += QStringLiteral("</%1>").arg(QLatin1String(tags[k].second));
    }
    // This condition must stay equal to the one that gives open a non-empty attribute list, or
    // font tags lose their partner.
    if (!relative || s.points != b.points || s.color != b.color ||
        (withFace && s.name.compare(b.name, Qt::CaseInsensitive) != 0))
        r += QStringLiteral("</font>");
    return r;
}

FontFace faceOf(const TCustomRVFontInfo& f) {
    return {f.Size(), f.Color, f.FontName, f.Style};
}
FontFace faceOf(const TRVMarkerFont& f) {
    return {f.Size, f.Color, f.Name, f.Style};
}

// A non-zero VShift counts only when no explicit script type is set, so a style is never both
// subscript and superscript.
bool subScript(const TCustomRVFontInfo& f) {
    return f.SubSuperScriptType == rvsssSubscript ||
           (f.SubSuperScriptType == rvsssNormal && f.VShift < 0);
}
bool superScript(const TCustomRVFontInfo& f) {
    return f.SubSuperScriptType == rvsssSuperScript ||
           (f.SubSuperScriptType == rvsssNormal && f.VShift > 0);
}

}  // namespace

// Each limit is the largest point size of its step: 11 and 12 points give 3, 13 gives 4, and 25 or
// more gives 7.
int RVHTMLFontSize(int p) {
    if (p <= 8) return 1;
    if (p <= 10) return 2;
    if (p <= 12) return 3;
    if (p <= 14) return 4;
    if (p <= 18) return 5;
    if (p <= 24) return 6;
    return 7;
}

QString RVOpenFontTag(const TRVHTMLSavingData& sd, const TCustomRVFontInfo& s,
                      const TCustomRVFontInfo& b, bool relative) {
    QString r = open(sd, faceOf(s), faceOf(b), relative, true);
    if (subScript(s)) r += QStringLiteral("<sub>");
    if (superScript(s)) r += QStringLiteral("<sup>");
    return r;
}

QString RVCloseFontTag(const TRVHTMLSavingData&, const TCustomRVFontInfo& s,
                       const TCustomRVFontInfo& b, bool relative) {
    QString r;
    if (subScript(s)) r += QStringLiteral("</sub>");
    if (superScript(s)) r += QStringLiteral("</sup>");
    return r + close(faceOf(s), faceOf(b), relative, true);
}

QString RVOpenFontTag3(const TRVHTMLSavingData& sd, const TRVMarkerFont& font,
                       const TCustomRVFontInfo& b, bool useFontName) {
    return open(sd, faceOf(font), faceOf(b), true, useFontName);
}

QString RVCloseFontTag3(const TRVHTMLSavingData&, const TRVMarkerFont& font,
                        const TCustomRVFontInfo& b, bool useFontName) {
    return close(faceOf(font), faceOf(b), true, useFontName);
}

bool RVSaveHTMLToStreamClassic(TRVDocument& doc, QIODevice& stream, const QString& path,
                               const QString& title, const QString& imgPrefix,
                               TRVSaveOptions options) {
    // The state is new for each call, so picture numbering starts again at 1 and no picture
    // location is carried over from an earlier save.
    TRVHTMLSavingData sd;
    sd.imgSavePrefix = imgPrefix;
    sd.CPPrefix = QStringLiteral("RichViewCheckpoint");
    sd.SaveOptions = options;
    sd.ImgSaveNo = 0;
    sd.Path = path;
    sd.Title = title;
    sd.CSSVersion = false;
    sd.UseCSS = options.Has(rvsoForceNonTextCSS);
    sd.BackgroundStyle = doc.RootProperties.BackgroundStyle;
    sd.BackgroundImage = doc.RootProperties.BackgroundImage;
    return RVSaveHTMLDataToStream(doc, stream, doc.GetColor(), sd);
}

bool RVSaveHTMLClassic(TRVDocument& doc, const QString& fileName, const QString& title,
                       const QString& imgPrefix, TRVSaveOptions options) {
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QString path = QFileInfo(fileName).absolutePath();
    // The picture writer joins Path and prefix without a separator, so the slash has to be here:
    // "/out/" and "pic" give "/out/pic1.png".
    if (!path.endsWith(u'/')) path += u'/';
    if (!RVSaveHTMLToStreamClassic(doc, f, path, title, imgPrefix, options)) {
        // Cancelling drops the temporary file, so an existing target file keeps its old content.
        f.cancelWriting();
        return false;
    }
    return files::CommitSaveFile(f);
}

}  // namespace fxn
