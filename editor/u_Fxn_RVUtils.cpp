/*
 * Maps pictures to class names, extensions and type codes, and gives the editor helpers for the
 * running build's log, stored pictures, style templates, file names, icons and text escapes. Most
 * of the functions stand alone and can be called in any order. The picture functions build on one
 * another: the type is derived from the extension, which comes from the picture's format. The URL
 * and HTML wrappers pass their text to service objects created on first use and kept until the
 * program ends.
 */
#include "editor/u_Fxn_RVUtils.h"

#include <map>

#include <QBuffer>
#include <QPainter>
#include <QUrl>

#include "core/Fxn.Cli.Services.Graphics.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "core/Fxn.Cli.Services.YouTube.h"

namespace fxn {

namespace {

TFxnCliServiceUtils& utils() {
    static TFxnCliServiceUtils u;
    return u;
}
TFxnCliServiceStrings& strings() {
    static TFxnCliServiceStrings s;
    return s;
}

}  // namespace

// The running check must stay on the left: && then keeps FxnRunningBuild() from being asked when
// no build runs.
bool FxnBuildIs(TFxnGeneratorFamily aFamily) {
    return FxnBuildRunning() && FxnRunningBuild().Family() == aFamily;
}
bool FxnHtmlScriptBuildRunning() {
    return FxnBuildIs(gfHtml) || FxnBuildIs(gfChm) || FxnBuildIs(gfEPub);
}
void FxnBuildLog(const QString& aText, TFxnGeneratorLogType aType) {
    // Log is an optional callback; when the build has set none, the text is dropped.
    if (FxnRunningBuild().Log) FxnRunningBuild().Log(aText, aType);
}

void TFxnRVGraphicHandler::Install() {
    // Find comes first so that a name already registered keeps its entry, which also lets Install
    // run more than once.
    for (const char* name : {"TPNGObject", "TPNGImage", "TdxPNGImage"})
        if (!TRVGraphicClasses::Find(QString::fromLatin1(name)))
            TRVGraphicClasses::Register(QString::fromLatin1(name), graphics::PictureFormat::Png);
}

QString TFxnRVGraphicHandler::GetGraphicClass(const QString& aClassName) {
    for (const char* name : {"TPNGObject", "TPNGImage", "TdxPNGImage"})
        if (aClassName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return TRVGraphicClasses::ClassNameFor(graphics::PictureFormat::Png);
    // A name outside the list goes back unchanged, in the caller's spelling.
    return aClassName;
}

QString TFxnRVGraphicHandler::GetGraphicExt(const TRVGraphic& aGraphic) {
    return aGraphic ? graphics::FormatExtension(aGraphic->Format()) : QString();
}

// Decides by extension, so a null picture, whose extension is empty, ends as rvgtOther, and so
// does any format not tested here, such as tif.
TRVGraphicType TFxnRVGraphicHandler::GetGraphicType(const TRVGraphic& aGraphic) {
    const QString ext = GetGraphicExt(aGraphic);
    if (ext == QLatin1String("bmp")) return rvgtBitmap;
    if (ext == QLatin1String("ico")) return rvgtIcon;
    if (ext == QLatin1String("emf") || ext == QLatin1String("wmf")) return rvgtMetafile;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return rvgtJPEG;
    if (ext == QLatin1String("png")) return rvgtPNG;
    return rvgtOther;
}

TFxnStoredPicture FxnPictureForLibrary(const QByteArray& aBytes, const QString& anExtension,
                                       bool doCompress) {
    if (!doCompress) return {aBytes, anExtension};
    static TFxnCliServiceGraphics graphics;
    // The buffer writes into this copy. aBytes keeps the original content, which the catch branch
    // needs if optimising stops halfway.
    QByteArray bytes = aBytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    try {
        const QString ext = graphics.OptimizePicture(anExtension, &buffer);
        buffer.close();
        return {bytes, ext};
    } catch (const std::exception& e) {
        qWarning("Picture compression exception");
        if (FxnRunningBuild().LogException) FxnRunningBuild().LogException(e);
        return {aBytes, anExtension};
    }
}

// Starts from the project's set, adds the own templates it lacks, and records in moved each own id
// that changes. For example, an own "Title" with id 3, where the project has "Title" as 7 and no
// id 3, gives moved[3] = 7, and text and paragraph styles that pointed to 3 then point to 7.
void FxnTakeProjectStyleTemplates(TRVStyle& aStyle, const TRVStyleTemplateCollection& aProject) {
    // A copy, because aStyle.StyleTemplates is replaced further down.
    const TRVStyleTemplateCollection own = aStyle.StyleTemplates;
    TRVStyleTemplateCollection result = aProject;
    std::map<int, int> moved;  // own id -> id in the result
    std::vector<int> kept;     // ids of own templates added to the result
    for (int i = 0; i < own.Count(); ++i) {
        const TRVStyleTemplate& t = own[i];
        const TRVStyleTemplate* byId = aProject.FindById(t.Id);
        const TRVStyleTemplate* byName = aProject.FindByName(t.Name);
        // The same id is the same template, renamed or not, unless the name belongs to another
        // template of the project.
        if (byId && (byId->Name == t.Name || !byName)) continue;
        if (byName) {
            moved[t.Id] = byName->Id;
            continue;
        }
        TRVStyleTemplate& added = result.AddCopy(t);
        if (added.Id != t.Id) moved[t.Id] = added.Id;
        kept.push_back(added.Id);
    }
    // Looks an id up once and does not follow chains: with 3 to 7 and 7 to 9 both recorded, 3
    // becomes 7 and not 9. An id that did not move is returned as it is.
    const auto map = [&](int id) {
        const auto it = moved.find(id);
        return it == moved.end() ? id : it->second;
    };
    // This has to wait until the first loop has ended, since a parent or next template may come
    // later in the list and get its new id there. Templates taken from the project already use
    // project ids and are left alone.
    for (int id : kept) {
        TRVStyleTemplate* t = result.FindById(id);
        t->ParentId = map(t->ParentId);
        t->NextId = map(t->NextId);
    }
    result.UpdateReferences();
    aStyle.StyleTemplates = result;
    if (moved.empty()) return;
    for (TFontInfo& f : aStyle.TextStyles) {
        f.StyleTemplateId = map(f.StyleTemplateId);
        f.ParaStyleTemplateId = map(f.ParaStyleTemplateId);
    }
    for (TParaInfo& p : aStyle.ParaStyles) p.StyleTemplateId = map(p.StyleTemplateId);
}

int FxnFindOrAddParaStyle(TRVStyle& aStyle, TParaInfo aPara) {
    for (size_t k = 0; k < aStyle.ParaStyles.size(); ++k)
        if (aStyle.ParaStyles[k].IsEqual(aPara)) return int(k);
    aPara.Standard = false;
    // Appending at the end leaves the indices of the existing paragraph styles valid.
    aStyle.ParaStyles.push_back(std::move(aPara));
    return int(aStyle.ParaStyles.size()) - 1;
}

QString FxnSafeFileName(const QString& aName) {
    QString out;
    out.reserve(aName.size());
    for (QChar c : aName) {
        const bool bad = c.unicode() < 32 || c.unicode() == 127 || c == u'/' || c == u'\\' ||
                         c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
                         c == u'>' || c == u'|';
        out += bad ? QChar(u'_') : c;
    }
    // The cut comes before the dots test, so the test sees the name that is returned.
    if (out.size() > 200) out = out.left(200);
    bool dotsOnly = true;
    for (QChar c : out)
        if (c != u'.') dotsOnly = false;
    // Replaces just the first character: ".." becomes "_." and no longer means the parent folder.
    // An empty name also counts as dots only and becomes "_".
    if (dotsOnly) out = QStringLiteral("_") + out.mid(1);
    if (out.isEmpty()) out = QStringLiteral("_");
    return out;
}

// Lays everything out as fractions of a square of aSize around aCentre. An index without a case of
// its own gets the snippet picture.
void FxnDrawItemIcon(QPainter& p, int anIconIndex, const QPointF& aCentre, int aSize) {
    // Our own simple pictograms: a film strip, a page, angle brackets, a clipping.
    p.save();
    const double s = aSize;
    const QRectF r(aCentre.x() - s / 2, aCentre.y() - s / 2, s, s);
    // The pen grows with the icon but stays at least 1 wide: size 32 gives 2, size 8 gives 1.
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), std::max(1.0, s / 16)));
    p.setBrush(Qt::white);
    switch (anIconIndex) {
        case 33: {  // movie
            p.drawRect(r.adjusted(0, s / 6, 0, -s / 6));
            p.setBrush(QColor(0x55, 0x55, 0x55));
            const QPointF tri[] = {{r.left() + s * 0.4, r.top() + s * 0.35},
                                   {r.left() + s * 0.4, r.top() + s * 0.65},
                                   {r.left() + s * 0.65, r.top() + s * 0.5}};
            p.drawPolygon(tri, 3);
            break;
        }
        case 29:  // document
            p.drawRect(r.adjusted(s / 5, 0, -s / 5, 0));
            // Dividing by 4.5 spaces three lines inside the page: with size 45 they lie 10, 20 and
            // 30 below the top.
            for (int i = 1; i <= 3; ++i)
                p.drawLine(QPointF(r.left() + s * 0.3, r.top() + s * i / 4.5),
                           QPointF(r.right() - s * 0.3, r.top() + s * i / 4.5));
            break;
        case 31:  // HTML code
            p.setBrush(Qt::NoBrush);
            p.drawText(r, Qt::AlignCenter, QStringLiteral("</>"));
            break;
        default:  // snippet
            p.drawRoundedRect(r.adjusted(s / 8, s / 8, -s / 8, -s / 8), s / 8, s / 8);
            p.drawLine(QPointF(r.left() + s * 0.3, r.center().y()),
                       QPointF(r.right() - s * 0.3, r.center().y()));
            break;
    }
    p.restore();
}

bool FxnIsUrlVimeo(const QString& anUrl) {
    return strings().IsUrlVimeo(anUrl);
}
bool FxnIsUrlFromYouTube(const QString& anUrl) {
    static TFxnCliServiceYouTube y;
    return y.IsUrlFromYouTube(anUrl);
}
QString FxnFilterAlphaNumeric(const QString& aText) {
    return strings().FilterAlphaNumericString(aText, false, true, false);
}
QString FxnHtmlEncode(const QString& aText) {
    return utils().HTMLEncode(aText);
}
QString FxnRecursiveUrlDecode(const QString& anUrl) {
    return utils().RecursiveUrlDecode(anUrl);
}
// Escapes in a single pass, character by character, so the backslashes it adds are not escaped
// again.
QString FxnJsStringEscape(const QString& aText) {
    QString out;
    for (QChar c : aText) {
        switch (c.unicode()) {
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '\'':
                out += QStringLiteral("\\'");
                break;
            case '"':
                // Written as a hex escape so that the result holds no double quote and can also
                // stand inside a double-quoted HTML attribute.
                out += QStringLiteral("\\x22");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            case '<':
                // Keeps a text such as </script> from closing the script element around it.
                out += QStringLiteral("\\x3C");
                break;
            default:
                // Remaining control characters become two hex digits, so a tab gives \x09.
                if (c.unicode() < 32)
                    out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
                else
                    out += c;
        }
    }
    return out;
}

QString FxnHtmlAttrEscape(const QString& aText) {
    return utils().HTMLEscape(aText);
}

}  // namespace fxn
