/*
 * Implements the custom items of a rich text document: placeholders for library content, topic
 * markers, conditional tags, page number fields, image maps and barcodes. Library items hold an id
 * and ask the current editor project for caption, size and content, while the running build's
 * callbacks supply page numbers and output paths and are told which topic is being written. Many
 * methods first ask IsReportContext, which joins the build's kind with a shared set of report
 * documents, and take no room or draw nothing in a report. Loading runs through
 * SetExtraCustomProperty for each stored value and then AfterLoading, which refreshes the label
 * text. FxnRegisterRVItems links the style numbers to factories so that items can be created by
 * number.
 */
#include "editor/u_Fxn_RVItems.h"

#include "editor/u_Fxn_ImageMapText.h"

#include <mutex>
#include <QBuffer>
#include <set>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QUuid>

#include "core/Fxn.Cli.Services.Templates.HTML.Tags.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "editor/u_Fxn_EditorProject.h"
#include "editor/u_Fxn_RVUtils.h"
#include "richtext/RVData.h"
#include "richtext/RVDocXBody.h"
#include "richtext/RVFInternal.h"
#include "richtext/RVHTML.h"
#include "richtext/RVHTMLItems.h"
#include "richtext/RVHTMLText.h"
#include "richtext/RVMarkdown.h"
#include "richtext/RVRTFItems.h"
#include "richtext/RVRTFSave.h"
#include "richtext/RVSafeText.h"
#include "richtext/view/RVFonts.h"

namespace fxn {

namespace {

// The set is built on first use, so no order between static objects matters. It holds plain
// addresses and owns nothing: a root has to be removed through FxnSetReportDocument before it is
// destroyed, or a later document at the same address would count as a report.
std::set<const TCustomRVData*>& reportDocuments() {
    static std::set<const TCustomRVData*> docs;
    return docs;
}

IFxnEditorProject* project() {
    return FxnEditorProject();
}

void put(QIODevice& s, const QByteArray& b) {
    s.write(b);
}

// Copies with the copy constructor of the static type of the argument. A concrete item class
// therefore needs its own Clone that passes *this, since an inherited one would cut the copy down
// to the base class.
template <class T>
std::unique_ptr<TCustomRVItemInfo> cloneOf(const T& item) {
    return std::unique_ptr<TCustomRVItemInfo>(new T(item));
}

// Falls back to 96 without a document or with a resolution of 0 or less, so sizes scaled with it
// stay as designed instead of shrinking to nothing. The const_cast is there because
// GetPixelsPerInch is not a const method.
int ppiOf(const TCustomRVData* d) {
    if (!d) return 96;
    const int ppi = const_cast<TCustomRVData*>(d)->GetPixelsPerInch();
    return ppi > 0 ? ppi : 96;
}

// Takes red from the highest of the three bytes, so 0xFF8000 is red 255, green 128, blue 0. TColor
// values have red in the lowest byte and must not be passed here.
QColor colour(unsigned rgb) {
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

const QString kMissingFile = QStringLiteral(
    "An error occurred while including external library item \"%1\". The linked file doesn't "
    "exist on this system.");

}  // namespace

// The pointer must be the absolute root, because IsReportContext looks up the root and not the
// nested document it is asked about. Marking a root twice or unmarking an unknown one changes
// nothing.
void FxnSetReportDocument(const TCustomRVData* aRoot, bool aIsReport) {
    if (aIsReport)
        reportDocuments().insert(aRoot);
    else
        reportDocuments().erase(aRoot);
}

bool IsReportContext(const TCustomRVData* aData) {
    // A paginated build turns every document into a report, even a null one, so this comes before
    // the null check.
    if (FxnBuildIs(gfPaginated)) return true;
    if (!aData) return false;
    const TCustomRVData* root = aData->GetAbsoluteRootData();
    return reportDocuments().count(root) > 0;
}

// Turns a size designed for 96 pixels per inch into the document's resolution. Multiplying first
// keeps the precision, and the division drops the fraction: 25 at 144 gives 3600 / 96 = 37.
int FxnScale(const TCustomRVData* aData, int n) {
    return n * ppiOf(aData) / 96;
}

// ---- base ----

TFxnRVItemBase::TFxnRVItemBase(TCustomRVData* rvData) : TRVLabelItemInfo(rvData), FData(rvData) {}
TFxnRVItemBase::TFxnRVItemBase(TCustomRVData* rvData, const QString& AText, int TextStyleNo)
    : TRVLabelItemInfo(rvData), FData(rvData) {
    Text = AText;
    // The parameter hides the member of the same name, hence the explicit this.
    this->TextStyleNo = TextStyleNo;
    VAlign = rvvaBaseline;
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemBase::Clone() const {
    return cloneOf(*this);
}
bool TFxnRVItemBase::GetBoolValue(TRVItemBoolProperty prop) const {
    if (prop == rvbpClickSelect) return true;
    return TRVLabelItemInfo::GetBoolValue(prop);
}
void TFxnRVItemBase::SaveToHTML(QIODevice& stream, TCustomRVData& rvData, int itemNo,
                                const QString&, TRVHTMLSavingData& sd) {
    RVSaveLabelToHTML(stream, rvData, itemNo, sd);
}
// The caption is plain text, so encoding is requested to keep characters such as asterisks from
// acting as Markdown.
void TFxnRVItemBase::AsMarkdown(TCustomRVData&, int, const QString&, TRVMarkdownSavingData&,
                                QString& markdown, bool& shouldEncode) {
    markdown = Text;
    shouldEncode = true;
}
void TFxnRVItemBase::SaveRTF(QIODevice& stream, TCustomRVData& rvData, int itemNo, int,
                             TRVRTFSavingData& sd, TRVRTFDocType, bool hiddenParent) {
    RVSaveLabelToRTF(stream, rvData, itemNo, sd, hiddenParent);
}

TFxnRVItemLegacyV2Anchor::TFxnRVItemLegacyV2Anchor(TCustomRVData* d) : TFxnRVItemBase(d) {
    StyleNo = fxnRVLegacyV2Anchor;
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemLegacyV2Anchor::Clone() const {
    return cloneOf(*this);
}

// ---- library placeholders ----

TFxnRVItemFromLib::TFxnRVItemFromLib(TCustomRVData* d) : TFxnRVItemBase(d) {}
TFxnRVItemFromLib::TFxnRVItemFromLib(TCustomRVData* d, const QString& t, int s)
    : TFxnRVItemBase(d, t, s) {}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemFromLib::Clone() const {
    return cloneOf(*this);
}

// An id given here is in the present form, so the version is lifted to at least 1. Without that,
// AfterLoading would take the item for an older placeholder and overwrite the id with what it
// finds in the tag.
void TFxnRVItemFromLib::SetLibItemId(const QString& Value) {
    FLibItemId = Value;
    if (FItemVersion < 1) FItemVersion = 1;
}

// The cached entry is tried first and the project's own lookup second. Without a project the
// result is empty, which callers must tell apart from a real caption.
QString TFxnRVItemFromLib::LibItemCaption() const {
    IFxnEditorProject* p = project();
    if (!p) return {};
    if (auto cached = p->GetItemFromCache(FLibItemId)) return cached->Caption;
    return p->GetItemCaption(FLibItemId);
}

void TFxnRVItemFromLib::Assign(const TCustomRVItemInfo& Source) {
    if (auto* o = dynamic_cast<const TFxnRVItemFromLib*>(&Source)) {
        // SetLibItemId may lift the version, so the source's own version is copied after it and
        // has the last word.
        SetLibItemId(o->FLibItemId);
        FItemVersion = o->FItemVersion;
    }
    // This second test is separate from the first: a library source passes both and also hands
    // over its label data, while a plain label gives just text, style and tag.
    if (auto* label = dynamic_cast<const TRVLabelItemInfo*>(&Source)) {
        Text = label->Text;
        TextStyleNo = label->TextStyleNo;
        Tag = label->Tag;
    }
}

// Gives the title line of the placeholder box. With no project or no cached entry the texts for a
// deleted item stand in, and a report gets an empty string.
QString TFxnRVItemFromLib::GetHintText() const {
    if (IsReportContext(FData)) return {};
    IFxnEditorProject* p = project();
    auto cached = p ? p->GetItemFromCache(FLibItemId) : std::nullopt;
    return cached ? cached->HintTitle : QString::fromLatin1(kFxnDeletedItemHint);
}
QString TFxnRVItemFromLib::GetHintDescription() const {
    if (IsReportContext(FData)) return {};
    IFxnEditorProject* p = project();
    auto cached = p ? p->GetItemFromCache(FLibItemId) : std::nullopt;
    return cached ? cached->HintDescription : QString::fromLatin1(kFxnDeletedItemDescription);
}

bool TFxnRVItemFromLib::GetBoolValue(TRVItemBoolProperty prop) const {
    if (prop == rvbpDrawingChangesFont) return true;
    return TFxnRVItemBase::GetBoolValue(prop);
}

// The 2 stands for the two properties SaveRVFExtraProperties adds below. Both numbers have to
// change together.
int TFxnRVItemFromLib::GetRVFExtraPropertyCount() const {
    return TFxnRVItemBase::GetRVFExtraPropertyCount() + 2;
}
void TFxnRVItemFromLib::SaveRVFExtraProperties(QIODevice& stream) const {
    TFxnRVItemBase::SaveRVFExtraProperties(stream);
    // The version goes before the id on purpose: when the values are read back in this order,
    // SetLibItemId can still lift a version below 1.
    RVFWriteIntProp(stream, "fxn_li_v", FItemVersion);
    RVFWriteStrProp(stream, "fxn_li_id", FLibItemId);
}
bool TFxnRVItemFromLib::SetExtraCustomProperty(const QString& name, const QString& value) {
    if (name == QLatin1String("fxn_li_v")) {
        bool ok = false;
        const int v = value.toInt(&ok);
        // An unreadable version becomes -1, which is below 1 and so marks the item as an older
        // placeholder, unless an id property follows and lifts it to 1.
        FItemVersion = ok ? v : -1;
        return true;
    }
    if (name == QLatin1String("fxn_li_id")) {
        SetLibItemId(value);
        return true;
    }
    return TFxnRVItemBase::SetExtraCustomProperty(name, value);
}

// Runs after the stored properties have been set, because the version decides whether the tag
// still holds the id.
void TFxnRVItemFromLib::AfterLoading(TRVLoadFormat format) {
    TFxnRVItemBase::AfterLoading(format);
    if (FItemVersion < 1) {
        // Older placeholders: "<id>#/<older tag>\#" in the tag.
        static const QRegularExpression strip(QStringLiteral("#/.*\\\\#"));
        // A tag of ABC#/note\# gives the id ABC and the tag note: strip removes the marked part
        // and inner picks out what lies between the marks. A tag without marks becomes the id as a
        // whole and leaves the new tag empty.
        static const QRegularExpression inner(QStringLiteral("(?<=#/).*(?=\\\\#)"));
        const QString old = Tag;
        FLibItemId = QString(old).remove(strip);
        const QRegularExpressionMatch m = inner.match(old);
        Tag = m.hasMatch() ? m.captured(0) : QString();
        // Marks the item as converted, so a further call leaves the id and the tag alone and
        // saving writes the present form.
        FItemVersion = 1;
    }
    // The stored text may be out of date when the library item was renamed since, so the current
    // caption replaces it. Without a project the caption is empty, and the stored text is kept
    // instead of being wiped.
    const QString caption = LibItemCaption();
    if (project() && caption != Text) Text = caption;
}

// An item may have been made for another document than the one it lands in. FData has to follow,
// because the hint methods use it to ask whether they are in a report.
void TFxnRVItemFromLib::Inserted(TCustomRVData* rvData, int itemNo) {
    FData = rvData;
    TFxnRVItemBase::Inserted(rvData, itemNo);
}

// Draws a framed and filled box with a cross, an icon in the middle, the hint title in the top
// band and the description in the bottom band. It returns true even when it draws nothing, so that
// the layout does not draw a label in its place.
bool TFxnRVItemFromLib::PaintBox(const TRVDisplayContext& ctx, TCustomRVData& rvData,
                                 const QRectF& rect, int iconIndex, unsigned frame, unsigned fill) {
    if (ctx.Report || IsReportContext(&rvData) || !ctx.Canvas) return true;
    if (rect.width() <= 0 || rect.height() <= 0) return true;
    QPainter& p = *ctx.Canvas;
    p.save();
    // Scales a design size for 96 pixels per inch to the canvas: at 192 the bands of 25 become 50
    // high. The pen and font sizes below are held at 1 or more, since small values could be
    // rounded down to 0.
    const auto s = [&](int n) { return n * ctx.PixelsPerInch / 96; };
    const bool deleted = IsDeleted();
    QPen pen(deleted ? colour(0xF2B2B2) : colour(frame));
    pen.setWidth(std::max(1, s(1)));
    p.setPen(pen);
    p.setBrush(colour(fill));
    // An outline drawn along the full rectangle would put its right and bottom lines one pixel
    // outside the item, where a later repaint would not cover them.
    const QRectF r = rect.adjusted(0, 0, -1, -1);
    p.drawRect(r);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
    FxnDrawItemIcon(p, iconIndex, rect.center(), s(32));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(std::max(1, s(11)));
    font.setBold(true);
    p.setFont(font);
    p.setPen(deleted ? QColor(Qt::red) : QColor(Qt::black));
    // Measured against the painter's own device, so the text is shortened to the width it really
    // takes there and not to its width on screen.
    const QFontMetricsF fm(font, p.device());
    const QRectF top(rect.left() + 1, rect.top() + 1, rect.width() - 2, s(25) - 1);
    p.drawText(top, Qt::AlignCenter, fm.elidedText(GetHintText(), Qt::ElideRight, top.width()));
    // The description is set in the regular weight, and its metrics are made anew below because
    // those above belong to the bold font.
    font.setBold(false);
    p.setFont(font);
    const QRectF bottom(rect.left() + 1, rect.bottom() - s(25), rect.width() - 2, s(25));
    p.drawText(bottom, Qt::AlignCenter,
               QFontMetricsF(font, p.device())
                   .elidedText(GetHintDescription(), Qt::ElideRight, bottom.width()));
    p.restore();
    return true;
}

// Draws the label itself, then a zigzag line under it and a red frame when the library item is
// deleted. The result false, given in a report or without a canvas, leaves the plain label to the
// layout.
bool TFxnRVItemFromLib::PaintUnderlined(const TRVDisplayContext& ctx, TCustomRVData& rvData,
                                        const QRectF& rect, unsigned zigzag) {
    // The layout draws the label text; the marks go over it afterwards.
    if (ctx.Report || IsReportContext(&rvData) || !ctx.Canvas) return false;
    QPainter& p = *ctx.Canvas;
    // The label in its text style, as the layout draws labels.
    TFontInfo face;
    // With no style sheet or a style number outside its list, face keeps its default values and
    // the label is still drawn.
    if (const TRVStyle* st = rvData.GetRVStyle())
        if (TextStyleNo >= 0 && TextStyleNo < int(st->TextStyles.size()))
            face = st->TextStyles[size_t(TextStyleNo)];
    // The size counts half points, so it is divided by 2 times 72: a value of 20, or 10 points, at
    // 96 pixels per inch gives 1920 / 144 = 13 pixels.
    const int pixels = std::max(1, face.SizeDouble * ctx.PixelsPerInch / 144);
    p.save();
    p.setFont(TRVFonts::Instance().Font(face.FontName, face.Style.Has(fsBold),
                                        face.Style.Has(fsItalic), pixels));
    // The system's window text colour is replaced by black. The value has red in its lowest byte,
    // which is why the next line takes it apart by hand instead of calling colour.
    const TColor rgb = RVColorToRGB(face.Color == clWindowText ? clBlack : face.Color);
    p.setPen(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, Text);
    QPolygonF line;
    const double bottom = rect.bottom();
    // Steps 2 pixels to the right per point, alternating between 2 pixels above the bottom edge
    // and the edge itself. The limit of 1024 points bounds the work for very wide items, about
    // 2048 pixels; beyond that the line goes straight.
    for (double x = rect.left(); x < rect.right() && line.size() < 1024; x += 2)
        line << QPointF(x, line.size() % 2 == 0 ? bottom - 2 : bottom);
    // The last point is moved to the right edge, so the line spans the full width: from 0 to 10
    // the steps end at 8, and that point goes to 10.
    if (!line.isEmpty()) line.back().setX(rect.right());
    // A very narrow item yields one point or none, which makes no line.
    if (line.size() >= 2) {
        p.setPen(QPen(colour(zigzag), 1));
        p.drawPolyline(line);
    }
    // Comes last so that the red frame lies over the text and the zigzag.
    if (IsDeleted()) {
        p.setPen(QPen(Qt::red, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    p.restore();
    return true;
}

TFxnRVItemLibVariable::TFxnRVItemLibVariable(TCustomRVData* d) : TFxnRVItemFromLib(d) {
    StyleNo = fxnRVLibVariable;
}
TFxnRVItemLibVariable::TFxnRVItemLibVariable(TCustomRVData* d, const QString& t, int s)
    : TFxnRVItemFromLib(d, t, s) {
    StyleNo = fxnRVLibVariable;
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemLibVariable::Clone() const {
    return cloneOf(*this);
}
// Asks the project at each call, so a changed variable shows at once. Without a project the value
// is empty.
QString TFxnRVItemLibVariable::GetVariableValue() const {
    return project() ? project()->GetItemContentAsText(LibItemId()) : QString();
}
bool TFxnRVItemLibVariable::Paint(const TRVDisplayContext& ctx, TCustomRVData& d, const QRectF& r) {
    return PaintUnderlined(ctx, d, r, 0x990099);
}

// ---- boxed placeholders ----

bool TFxnRVItemBoxed::GetBoolValueEx(TRVItemBoolPropertyEx prop, const TRVStyle* style) const {
    if (prop == rvbpActualPrintSize) return false;
    return TFxnRVItemFromLib::GetBoolValueEx(prop, style);
}
int TFxnRVItemBoxed::GetWidth(const TRVDisplayContext& ctx, TCustomRVData& d) {
    // The hint texts drawn later depend on FData, so it is renewed each time the layout measures
    // the item.
    FData = &d;
    // A size of 0 takes the placeholder out of the layout of a report. Elsewhere the size is at
    // least 1, even if the library gives a width of 0.
    if (ctx.Report || IsReportContext(&d)) return 0;
    return std::max(1, BoxSize().width() * ctx.PixelsPerInch / 96);
}
int TFxnRVItemBoxed::GetHeight(const TRVDisplayContext& ctx, TCustomRVData& d) {
    FData = &d;
    if (ctx.Report || IsReportContext(&d)) return 0;
    return std::max(1, BoxSize().height() * ctx.PixelsPerInch / 96);
}
// There is no display context here, so the resolution comes from the document through FxnScale and
// not from a canvas.
int TFxnRVItemBoxed::GetMinWidth(void*, void*, TCustomRVData& d) {
    if (IsReportContext(&d)) return 0;
    return std::max(1, FxnScale(&d, BoxSize().width()));
}
bool TFxnRVItemBoxed::Paint(const TRVDisplayContext& ctx, TCustomRVData& d, const QRectF& r) {
    return PaintBox(ctx, d, r, IconIndex(), FrameColour(), FillColour());
}
bool TFxnRVItemBoxed::Print(const TRVDisplayContext& ctx, TCustomRVData& d, const QRectF& r) {
    // True means printing is finished, with nothing drawn. The false below hands the item back to
    // the layout.
    if (ctx.Report || IsReportContext(&d)) return true;
    return false;  // printed as the layout prints a label
}

TFxnRVItemLibMovie::TFxnRVItemLibMovie(TCustomRVData* d) : TFxnRVItemBoxed(d) {
    // This number is set whichever registered number led here, so an item read under the older
    // movie number goes on as a current movie.
    StyleNo = fxnRVLibMovie;
}
TFxnRVItemLibMovie::TFxnRVItemLibMovie(TCustomRVData* d, const QString& t, int s)
    : TFxnRVItemBoxed(d, t, s) {
    StyleNo = fxnRVLibMovie;
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemLibMovie::Clone() const {
    return cloneOf(*this);
}
// The fallback of 320 by 200 matches the defaults SaveToHTML uses for width and height, so the box
// in the editor and the written tag agree when the library gives no size.
QSize TFxnRVItemLibMovie::BoxSize() const {
    IFxnEditorProject* p = project();
    auto cached = p ? p->GetItemFromCache(LibItemId()) : std::nullopt;
    return cached ? QSize(cached->Width, cached->Height) : QSize(320, 200);
}

// Works in three steps: find the movie's address from its source kind, copying or writing the file
// where there is one; choose a tag template by key; fill in address and size. Outside an HTML
// script build, or without an id or a project, nothing is written.
void TFxnRVItemLibMovie::SaveToHTML(QIODevice& stream, TCustomRVData&, int, const QString&,
                                    TRVHTMLSavingData&) {
    IFxnEditorProject* p = project();
    if (!FxnHtmlScriptBuildRunning() || LibItemId().isEmpty() || !p) return;
    const QString id = LibItemId();
    const QString caption = p->GetItemCaption(id);
    const int source = p->GetItemSource(id);
    const int width = p->GetItemMetaIntValue(id, QStringLiteral("width"), 320);
    const int height = p->GetItemMetaIntValue(id, QStringLiteral("height"), 200);
    // The key chooses the tag template. It starts as the lower-case file extension and is replaced
    // by a service name for a web address known to belong to Vimeo or YouTube.
    QString key = p->GetItemExtension(id).toLower();
    QString location;
    // The two folders serve different ends: exportDir is where the file is put on disk, libDir is
    // the prefix of the address in the page. File names are appended without a separator, so both
    // have to end in one.
    const QString exportDir = FxnRunningBuild().LibraryItemsExportPath
                                  ? FxnRunningBuild().LibraryItemsExportPath()
                                  : QString();
    const QString libDir =
        FxnRunningBuild().OutputDirLib ? FxnRunningBuild().OutputDirLib() : QString();
    if (source == fxnSrcUrl) {
        location = p->GetItemUrlLink(id);
        if (FxnIsUrlVimeo(location))
            key = QStringLiteral("vimeo");
        else if (FxnIsUrlFromYouTube(location))
            key = QStringLiteral("youtube");
    } else if (source == fxnSrcFile) {
        const QString path = p->GetItemUrlFileAbsolute(id);
        // A missing file costs a warning and this one movie, and the build goes on. A file that
        // exists but cannot be copied raises an exception instead.
        if (!QFileInfo(path).isFile()) {
            FxnBuildLog(kMissingFile.arg(caption), ltWarning);
            return;
        }
        const QString name = FxnSafeFileName(QFileInfo(path).fileName());
        QDir().mkpath(exportDir);
        const QString target = exportDir + name;
        // QFile::copy refuses to replace an existing file, so a copy left by an earlier build has
        // to go first.
        QFile::remove(target);
        if (!QFile::copy(path, target))
            throw EFxnEditorIO(QStringLiteral("Can't copy \"%1\" to \"%2\"").arg(path, target));
        location = libDir + name;
        if (FxnRunningBuild().AddGeneratedFile) FxnRunningBuild().AddGeneratedFile(target);
    } else if (source == fxnSrcStored) {
        // Stored content has no file name of its own, so one is made from caption and extension:
        // Intro with mp4 starts out as Intro.mp4. FxnSafeFileName then has its say, and the same
        // name is used on disk and in the page.
        location = FxnSafeFileName(caption + u'.' + key);
        if (auto content = p->GetItemContent(id)) {
            QDir().mkpath(exportDir);
            const QString target = exportDir + location;
            // For the gfChm family the page still gets its address, but no file is written or
            // reported from here.
            if (FxnRunningBuild().Family() != gfChm) {
                QFile f(target);
                if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(*content);
                if (FxnRunningBuild().AddGeneratedFile) FxnRunningBuild().AddGeneratedFile(target);
            }
        }
        location = libDir + location;
    }
    QString html;
    if (FxnRunningBuild().GetMovieTagContent) html = FxnRunningBuild().GetMovieTagContent(key);
    // The built-in templates stand in only when the build has no callback. A callback that returns
    // an empty text means no tag for this key, and the method then ends without output.
    if (!FxnRunningBuild().GetMovieTagContent)
        html = QString::fromUtf8(key == QLatin1String("vimeo") || key == QLatin1String("youtube")
                                     ? kFxnHtmlTagIframeSnippet
                                     : kFxnHtmlTagVideoSnippet);
    if (html.isEmpty()) return;
    // The placeholders are matched in any letter case, since a template may come from outside this
    // code.
    html.replace(QStringLiteral("%LOCATION%"), location, Qt::CaseInsensitive);
    html.replace(QStringLiteral("%WIDTH%"), QString::number(width), Qt::CaseInsensitive);
    html.replace(QStringLiteral("%HEIGHT%"), QString::number(height), Qt::CaseInsensitive);
    put(stream, html.toUtf8());
}

TFxnRVItemLibDocument::TFxnRVItemLibDocument(TCustomRVData* d) : TFxnRVItemBoxed(d) {
    StyleNo = fxnRVLibDocument;
}
TFxnRVItemLibDocument::TFxnRVItemLibDocument(TCustomRVData* d, const QString& t, int s)
    : TFxnRVItemBoxed(d, t, s) {
    StyleNo = fxnRVLibDocument;
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemLibDocument::Clone() const {
    return cloneOf(*this);
}

TFxnRVItemLibHtmlCode::TFxnRVItemLibHtmlCode(TCustomRVData* d) : TFxnRVItemBoxed(d) {
    StyleNo = fxnRVLibHtmlCode;
}
TFxnRVItemLibHtmlCode::TFxnRVItemLibHtmlCode(TCustomRVData* d, const QString& t, int s)
    : TFxnRVItemBoxed(d, t, s) {
    StyleNo = fxnRVLibHtmlCode;
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemLibHtmlCode::Clone() const {
    return cloneOf(*this);
}
// Puts the library item's HTML into the page as it is, without escaping, because it is meant to
// act as markup. Unlike the movie it does not ask for a running build, so other HTML output gets
// it too.
void TFxnRVItemLibHtmlCode::SaveToHTML(QIODevice& stream, TCustomRVData&, int, const QString&,
                                       TRVHTMLSavingData&) {
    IFxnEditorProject* p = project();
    if (LibItemId().isEmpty() || !p) return;
    const QString id = LibItemId();
    const int source = p->GetItemSource(id);
    QByteArray code;
    // A source of -1 is handled like stored content. For other kinds than stored and file, code
    // stays empty and nothing reaches the page.
    if (source == fxnSrcStored || source == -1) {
        code = p->GetItemContentAsText(id).toUtf8();
    } else if (source == fxnSrcFile) {
        // The file's bytes are passed on without decoding, so they have to be in the page's
        // encoding already. Stored text goes out as UTF-8.
        QFile f(p->GetItemUrlFileAbsolute(id));
        if (!f.open(QIODevice::ReadOnly)) {
            FxnBuildLog(kMissingFile.arg(p->GetItemCaption(id)), ltWarning);
            return;
        }
        code = f.readAll();
    }
    put(stream, code);
}

TFxnRVItemLibSnippet::TFxnRVItemLibSnippet(TCustomRVData* d) : TFxnRVItemBoxed(d) {
    StyleNo = fxnRVLibSnippet;
}
TFxnRVItemLibSnippet::TFxnRVItemLibSnippet(TCustomRVData* d, const QString& t, int s)
    : TFxnRVItemBoxed(d, t, s) {
    StyleNo = fxnRVLibSnippet;
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemLibSnippet::Clone() const {
    return cloneOf(*this);
}

// ---- counter ----

TFxnRVItemLibCounter::TFxnRVItemLibCounter(TCustomRVData* d) : TFxnRVItemFromLib(d) {
    StyleNo = fxnRVLibCounter;
    // A fresh id of 32 hexadecimal digits, without braces or dashes, tells this counter from
    // others. Loading and Assign replace it with the saved or source id, and a clone keeps the id
    // of its original.
    FIdInternal = QUuid::createUuid().toString(QUuid::Id128).toUpper();
}
TFxnRVItemLibCounter::TFxnRVItemLibCounter(TCustomRVData* d, const QString& t, int s)
    : TFxnRVItemFromLib(d, t, s) {
    StyleNo = fxnRVLibCounter;
    FIdInternal = QUuid::createUuid().toString(QUuid::Id128).toUpper();
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemLibCounter::Clone() const {
    return cloneOf(*this);
}
// An equal value ends the call early, which spares the project lookups that rebuilding the label
// needs.
void TFxnRVItemLibCounter::SetCaption(const QString& Value) {
    if (Value == FCaption) return;
    FCaption = Value;
    UpdateLabelText();
}
QString TFxnRVItemLibCounter::BookmarkName() const {
    return FxnFilterAlphaNumeric(EffectiveId());
}
QString TFxnRVItemLibCounter::LibItemName() const {
    return project() ? project()->GetItemCaption(LibItemId()) : QString();
}
// The item's content is the format for counters that have a caption; the one for counters without
// lies in the "fmtempty" metadata, read by the next method.
QString TFxnRVItemLibCounter::LibItemCaptionFormatWithCaption() const {
    return project() ? project()->GetItemContentAsText(LibItemId()) : QString();
}
QString TFxnRVItemLibCounter::LibItemCaptionFormatWithoutCaption() const {
    return project()
               ? project()->GetItemMetaStringValue(LibItemId(), QStringLiteral("fmtempty"), {})
               : QString();
}
// Hands both formats, the count, the caption and the item's name to the project, which builds the
// final text. With doOOXML set, the result is taken as ready markup, and SaveOOXML writes it
// without escaping. Without a project the present label text has to do.
QString TFxnRVItemLibCounter::FormattedCaption(bool doOOXML) const {
    IFxnEditorProject* p = project();
    if (!p) return Text;
    return p->FormatCounterCaption(LibItemCaptionFormatWithCaption(),
                                   LibItemCaptionFormatWithoutCaption(), FGeneratedCountValue,
                                   FCaption, LibItemName(), doOOXML);
}
// In a paginated build the label is the numbered caption. In the editor it is the library caption,
// followed by the counter's own one if that is not blank: Figure and Pump give "Figure: Pump".
// Without a project the text stays as it was.
void TFxnRVItemLibCounter::UpdateLabelText() {
    if (!project()) return;
    if (FxnBuildIs(gfPaginated)) {
        Text = FormattedCaption(false);
        return;
    }
    const QString caption = LibItemCaption();
    Text = FCaption.trimmed().isEmpty() ? caption : caption + QStringLiteral(": ") + FCaption;
}
void TFxnRVItemLibCounter::Assign(const TCustomRVItemInfo& Source) {
    if (auto* o = dynamic_cast<const TFxnRVItemLibCounter*>(&Source)) {
        // SetCaption builds a label while the old library id is still in place. This does no harm,
        // because the base Assign at the end copies the source's id and text over it, and so has
        // to stay last.
        SetCaption(o->FCaption);
        FIdCustom = o->FIdCustom;
        FIdInternal = o->FIdInternal;
    }
    TFxnRVItemFromLib::Assign(Source);
}
// Has to agree with the four properties written below, on top of those of the base class.
int TFxnRVItemLibCounter::GetRVFExtraPropertyCount() const {
    return TFxnRVItemFromLib::GetRVFExtraPropertyCount() + 4;
}
void TFxnRVItemLibCounter::SaveRVFExtraProperties(QIODevice& stream) const {
    TFxnRVItemFromLib::SaveRVFExtraProperties(stream);
    RVFWriteStrProp(stream, "fxn_caption", FCaption);
    RVFWriteIntProp(stream, "fxn_count", FGeneratedCountValue);
    RVFWriteStrProp(stream, "fxn_id_cst", FIdCustom);
    RVFWriteStrProp(stream, "fxn_id_int", FIdInternal);
}
bool TFxnRVItemLibCounter::SetExtraCustomProperty(const QString& name, const QString& value) {
    if (name == QLatin1String("fxn_caption")) {
        // The label made at this point may rest on a library id that has not been read yet;
        // AfterLoading builds it again once all properties are in.
        SetCaption(value);
        return true;
    }
    if (name == QLatin1String("fxn_count")) {
        bool ok = false;
        const int v = value.toInt(&ok);
        // An unreadable count becomes -1, so it cannot be mistaken for a real count of 0.
        FGeneratedCountValue = ok ? v : -1;
        return true;
    }
    // The comma expression stores the value first and then returns true, which reports the
    // property as handled.
    if (name == QLatin1String("fxn_id_cst")) return FIdCustom = value, true;
    if (name == QLatin1String("fxn_id_int")) return FIdInternal = value, true;
    return TFxnRVItemFromLib::SetExtraCustomProperty(name, value);
}
// The base call sets the label to the bare library caption, so the counter's own text has to be
// made after it. In the reverse order the caption would be lost.
void TFxnRVItemLibCounter::AfterLoading(TRVLoadFormat format) {
    TFxnRVItemFromLib::AfterLoading(format);
    UpdateLabelText();
}
void TFxnRVItemLibCounter::Inserted(TCustomRVData* rvData, int itemNo) {
    TFxnRVItemFromLib::Inserted(rvData, itemNo);
    UpdateLabelText();
}
bool TFxnRVItemLibCounter::Paint(const TRVDisplayContext& ctx, TCustomRVData& d, const QRectF& r) {
    return PaintUnderlined(ctx, d, r, 0xFF8000);
}

// Chooses between two forms: the label as escaped plain text, or the project's markup with the
// counter as a field. Plain text is used outside a build and when the build's CountersAsText
// setting is "1" or "true" in any letter case; an unset value means markup.
void TFxnRVItemLibCounter::SaveOOXML(QIODevice& stream, TCustomRVData&, int, TRVDocXSavingData&,
                                     bool) {
    bool asText = !FxnBuildRunning();
    if (!asText && FxnRunningBuild().GetCustomSettingValue) {
        const QVariant v =
            FxnRunningBuild().GetCustomSettingValue(QStringLiteral("CountersAsText"));
        asText =
            v.isValid() && (v.toString() == QLatin1String("1") ||
                            v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    }
    if (asText)
        put(stream, "<w:t xml:space=\"preserve\">" + MakeOOXMLText(Text) + "</w:t>");
    else
        put(stream, FormattedCaption(true).toUtf8());
}

// ---- invisible markers ----

TFxnRVItemInvisible::TFxnRVItemInvisible(TCustomRVData* d) : TFxnRVItemBase(d) {
    StyleNo = fxnRVInvisible;
    // In the rich text model a paragraph number of -1 makes an item continue the current
    // paragraph, so a marker opens no line of its own.
    ParaNo = -1;
}
TFxnRVItemInvisible::TFxnRVItemInvisible(TCustomRVData* d, const QString& t, int s)
    : TFxnRVItemBase(d, t, s) {
    StyleNo = fxnRVInvisible;
    ParaNo = -1;
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemInvisible::Clone() const {
    return cloneOf(*this);
}
bool TFxnRVItemInvisible::GetBoolValueEx(TRVItemBoolPropertyEx prop, const TRVStyle* s) const {
    if (prop == rvbpActualPrintSize) return false;
    return TFxnRVItemBase::GetBoolValueEx(prop, s);
}
// Empty on purpose: the inherited version would write the marker's text as a visible label.
void TFxnRVItemInvisible::SaveRTF(QIODevice&, TCustomRVData&, int, int, TRVRTFSavingData&,
                                  TRVRTFDocType, bool) {}

TFxnRVItemInvisibleTopicBeginner::TFxnRVItemInvisibleTopicBeginner(TCustomRVData* d)
    : TFxnRVItemInvisible(d) {
    StyleNo = fxnRVInvisibleTopicBeginner;
}
TFxnRVItemInvisibleTopicBeginner::TFxnRVItemInvisibleTopicBeginner(TCustomRVData* d,
                                                                   const QString& t, int s)
    : TFxnRVItemInvisible(d, t, s) {
    StyleNo = fxnRVInvisibleTopicBeginner;
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemInvisibleTopicBeginner::Clone() const {
    return cloneOf(*this);
}
// Passes the marker's text to the build as the current topic, so that what is written next is
// counted towards it. The running build is checked before its callback is touched. Markers in an
// editor document announce nothing, since that is not a report.
void TFxnRVItemInvisibleTopicBeginner::AnnounceTopic(TCustomRVData& rvData) {
    if (FxnBuildRunning() && IsReportContext(&rvData) && FxnRunningBuild().SetCurrentTopic)
        FxnRunningBuild().SetCurrentTopic(Text);
}
// Printing is one of three ways through the document, with RTF and DOCX saving below. Each reaches
// the marker in its place and announces the topic, but puts nothing on the page.
bool TFxnRVItemInvisibleTopicBeginner::Print(const TRVDisplayContext&, TCustomRVData& d,
                                             const QRectF&) {
    AnnounceTopic(d);
    return true;
}
void TFxnRVItemInvisibleTopicBeginner::SaveRTF(QIODevice&, TCustomRVData& d, int, int,
                                               TRVRTFSavingData&, TRVRTFDocType, bool) {
    AnnounceTopic(d);
}

void TFxnRVItemInvisibleTopicBeginner::SaveOOXML(QIODevice&, TCustomRVData& d, int,
                                                 TRVDocXSavingData&, bool) {
    AnnounceTopic(d);
}

TFxnRVItemInvisibleTopicSeparator::TFxnRVItemInvisibleTopicSeparator(TCustomRVData* d)
    : TFxnRVItemInvisible(d) {
    StyleNo = fxnRVInvisibleTopicSeparator;
}
TFxnRVItemInvisibleTopicSeparator::TFxnRVItemInvisibleTopicSeparator(TCustomRVData* d,
                                                                     const QString& t, int s)
    : TFxnRVItemInvisible(d, t, s) {
    StyleNo = fxnRVInvisibleTopicSeparator;
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemInvisibleTopicSeparator::Clone() const {
    return cloneOf(*this);
}

// ---- HTML separator ----

TFxnRVItemHtmlSepar::TFxnRVItemHtmlSepar(TCustomRVData* d) : TFxnRVItemBase(d) {
    StyleNo = fxnRVHtmlSepar;
}
TFxnRVItemHtmlSepar::TFxnRVItemHtmlSepar(TCustomRVData* d, const QString& t, int s)
    : TFxnRVItemBase(d, t, s) {
    StyleNo = fxnRVHtmlSepar;
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemHtmlSepar::Clone() const {
    return cloneOf(*this);
}
void TFxnRVItemHtmlSepar::SaveToHTML(QIODevice& stream, TCustomRVData&, int, const QString&,
                                     TRVHTMLSavingData&) {
    // Both values are filled in by one arg call, so a percent sign with a digit in the text is not
    // taken for a placeholder. The text is escaped because it lands inside an attribute.
    put(stream, QStringLiteral("<br class=\"%1\" id=\"%2\"/>")
                    .arg(QStringLiteral("_FxnHtmlSepar"), RVEscapeHTMLAttr(Text))
                    .toUtf8());
    // The topic changes after the mark has been written, and only in an HTML script build with a
    // listener; the items that follow belong to the new topic.
    if (FxnHtmlScriptBuildRunning() && FxnRunningBuild().SetCurrentTopic)
        FxnRunningBuild().SetCurrentTopic(AssociatedTopicId());
}

// ---- conditional ----

TFxnRVItemConditional::TFxnRVItemConditional(TCustomRVData* d) : TFxnRVItemBase(d) {
    StyleNo = fxnRVConditional;
    ParaNo = -1;
    ProtectTextStyleNo = true;
}
TFxnRVItemConditional::TFxnRVItemConditional(TCustomRVData* d, const QString& t, int s)
    : TFxnRVItemBase(d, t, s) {
    StyleNo = fxnRVConditional;
    ParaNo = -1;
    ProtectTextStyleNo = true;
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemConditional::Clone() const {
    return cloneOf(*this);
}
bool TFxnRVItemConditional::GetBoolValue(TRVItemBoolProperty prop) const {
    if (prop == rvbpDrawingChangesFont) return true;
    return TFxnRVItemBase::GetBoolValue(prop);
}
bool TFxnRVItemConditional::GetBoolValueEx(TRVItemBoolPropertyEx prop, const TRVStyle* s) const {
    if (prop == rvbpActualPrintSize) return false;
    return TFxnRVItemBase::GetBoolValueEx(prop, s);
}
// Gives the size of the rounded tag with its hint text. GetWidth, GetHeight and GetMinWidth all
// use it, and Paint must keep the same font and margins or the text will not fit the frame.
QSize TFxnRVItemConditional::TextSize(int ppi) const {
    // Arial 10 pt measured at the target resolution, never against a screen.
    QImage device(1, 1, QImage::Format_ARGB32);
    // An inch is 0.0254 metres, so 96 pixels per inch become 3779.5 dots per metre, and adding 0.5
    // rounds this to 3780.
    const int dpm = int(ppi / 0.0254 + 0.5);
    device.setDotsPerMeterX(dpm);
    device.setDotsPerMeterY(dpm);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    const QFontMetricsF fm(font, &device);
    // Room on both sides for a line of 1 and a margin of 2 design pixels: 2 + 4 = 6 at 96 pixels
    // per inch. At 144 the integer divisions give 2 * 1 + 2 * 3 = 8.
    const int pad = 2 * (ppi / 96) + 2 * (2 * ppi / 96);
    // Rounded up, so a fraction of a pixel cannot cut off the last letter.
    return {int(std::ceil(fm.horizontalAdvance(HintText()))) + pad,
            int(std::ceil(fm.height())) + pad};
}
int TFxnRVItemConditional::GetWidth(const TRVDisplayContext& ctx, TCustomRVData& d) {
    // In a report the tag takes no room, which matches Paint drawing nothing there.
    if (ctx.Report || IsReportContext(&d)) return 0;
    return TextSize(ctx.PixelsPerInch).width();
}
int TFxnRVItemConditional::GetHeight(const TRVDisplayContext& ctx, TCustomRVData& d) {
    if (ctx.Report || IsReportContext(&d)) return 0;
    return TextSize(ctx.PixelsPerInch).height();
}
int TFxnRVItemConditional::GetMinWidth(void*, void*, TCustomRVData& d) {
    if (IsReportContext(&d)) return 0;
    return TextSize(ppiOf(&d)).width();
}
bool TFxnRVItemConditional::Paint(const TRVDisplayContext& ctx, TCustomRVData& d,
                                  const QRectF& rect) {
    if (ctx.Report || IsReportContext(&d) || !ctx.Canvas) return true;
    QPainter& p = *ctx.Canvas;
    p.save();  // font, pen and brush come back on every way out
    const auto s = [&](int n) { return n * ctx.PixelsPerInch / 96; };
    // 10 points at the context's resolution, as measured: the painter may be scaled to it (the
    // editing view lays out at a resolution of its own), so the screen's points would not do.
    QFont font(QStringLiteral("Arial"));
    // A point is 1/72 inch, so at 96 pixels per inch this is 13.33, rounded to 13 pixels.
    font.setPixelSize(std::max(1, int(std::lround(10.0 * ctx.PixelsPerInch / 72))));
    p.setFont(font);
    p.setPen(QPen(colour(0x808080), std::max(1, s(1))));
    p.setBrush(colour(0xEEEEEE));
    p.drawRoundedRect(rect.adjusted(0, 0, -1, -1), s(3), s(3));
    p.setPen(colour(0xD50036));
    // The point given is the start of the text's baseline and not a corner of its box, so the
    // distance from the bottom leaves room for letters that reach below the line.
    p.drawText(QPointF(rect.left() + s(3), rect.bottom() - s(6)), HintText());
    p.restore();
    return true;
}

// ---- page numbers ----

TFxnRVTocNumberItem::TFxnRVTocNumberItem(TCustomRVData* d) : TFxnRVItemBase(d) {
    StyleNo = fxnRVTocNumber;
}
TFxnRVTocNumberItem::TFxnRVTocNumberItem(TCustomRVData* d, const QString& t, int s)
    : TFxnRVItemBase(d, t, s) {
    StyleNo = fxnRVTocNumber;
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVTocNumberItem::Clone() const {
    return cloneOf(*this);
}
// From another item of this class only the topic and the page are taken, and the label stays. From
// any other label it takes text and style instead, and the topic stays.
void TFxnRVTocNumberItem::Assign(const TCustomRVItemInfo& Source) {
    if (auto* o = dynamic_cast<const TFxnRVTocNumberItem*>(&Source)) {
        TopicId = o->TopicId;
        TopicHelpId = o->TopicHelpId;
        PageNumber = o->PageNumber;
        return;
    }
    if (auto* label = dynamic_cast<const TRVLabelItemInfo*>(&Source)) {
        Text = label->Text;
        TextStyleNo = label->TextStyleNo;
    }
}
// Counts the three properties written below on top of the base ones.
int TFxnRVTocNumberItem::GetRVFExtraPropertyCount() const {
    return TFxnRVItemBase::GetRVFExtraPropertyCount() + 3;
}
void TFxnRVTocNumberItem::SaveRVFExtraProperties(QIODevice& stream) const {
    TFxnRVItemBase::SaveRVFExtraProperties(stream);
    RVFWriteStrProp(stream, "fxntopicid", TopicId);
    RVFWriteStrProp(stream, "fxntopichelpid", TopicHelpId);
    RVFWriteStrProp(stream, "fxnpagenb", PageNumber);
}
bool TFxnRVTocNumberItem::SetExtraCustomProperty(const QString& name, const QString& value) {
    if (name == QLatin1String("fxntopicid")) return TopicId = value, true;
    if (name == QLatin1String("fxntopichelpid")) return TopicHelpId = value, true;
    if (name == QLatin1String("fxnpagenb")) return PageNumber = value, true;
    return TFxnRVItemBase::SetExtraCustomProperty(name, value);
}
// Writes a page reference field: the instruction names the topic's bookmark, and the stored page
// number is the result shown until the reader updates the field. The help id Intro refers to the
// bookmark _topic_Intro, so that bookmark must exist under the same name for an update to work.
void TFxnRVTocNumberItem::SaveRTF(QIODevice& stream, TCustomRVData& d, int, int,
                                  TRVRTFSavingData& sd, TRVRTFDocType, bool) {
    // The style sheet's code page decides how characters outside ASCII are written; without a
    // style sheet, Western European 1252 is used.
    const int cp = d.GetRVStyle() ? d.GetRVStyle()->DefCodePage : 1252;
    const bool dup = sd.Options.Has(rvrtfDuplicateUnicode);
    put(stream, "{\\field{\\*\\fldinst PAGEREF " +
                    EncodeRTFText(QStringLiteral("_topic_") + TopicHelpId, cp, dup) +
                    " \\\\h }{\\fldrslt " + EncodeRTFText(PageNumber, cp, dup) + "}}");
}

namespace {
// A field in DOCX is a chain of runs: begin, instruction, separator, result, end. The three save
// methods of a number item each write their part, and the field is valid only when they are called
// in the order before, item, after.
const char kFieldBegin[] = "<w:r><w:fldChar w:fldCharType=\"begin\" /></w:r>";
const char kFieldSeparate[] = "<w:r><w:fldChar w:fldCharType=\"separate\" /></w:r>";
const char kFieldEnd[] = "<w:r><w:fldChar w:fldCharType=\"end\" /></w:r>";
}  // namespace

void TFxnRVTocNumberItem::SaveOOXMLBeforeRun(QIODevice& stream, TCustomRVData&, int,
                                             TRVDocXSavingData&, bool) {
    // The switch h makes the number a link to the bookmark, and MERGEFORMAT keeps the formatting
    // of the result when the field is updated.
    put(stream, QByteArray(kFieldBegin) + "<w:r><w:instrText xml:space=\"preserve\">PAGEREF " +
                    MakeOOXMLText(QStringLiteral("_topic_") + TopicHelpId) +
                    " \\h  \\* MERGEFORMAT </w:instrText></w:r>" + kFieldSeparate);
}
void TFxnRVTocNumberItem::SaveOOXML(QIODevice& stream, TCustomRVData&, int, TRVDocXSavingData&,
                                    bool) {
    // Writes just the text element, which needs a run around it; the field's other parts have runs
    // of their own and stay outside it.
    put(stream, "<w:t>" + MakeOOXMLText(PageNumber) + "</w:t>");
}
void TFxnRVTocNumberItem::SaveOOXMLAfterRun(QIODevice& stream, TCustomRVData&, int,
                                            TRVDocXSavingData&, bool) {
    put(stream, kFieldEnd);
}

TFxnRVPageNumberItem::TFxnRVPageNumberItem(TCustomRVData* d) : TFxnRVItemBase(d) {
    StyleNo = fxnRVPageNumber;
    UpdateText();
}
TFxnRVPageNumberItem::TFxnRVPageNumberItem(TCustomRVData* d, const QString& t, int s)
    : TFxnRVItemBase(d, t, s) {
    StyleNo = fxnRVPageNumber;
    UpdateText();
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVPageNumberItem::Clone() const {
    return cloneOf(*this);
}
// Sets the label to the page being produced and tells whether it changed. The build counts pages
// from 0, so index 0 shows as "1". Outside a paginated build, or without the callback, the label
// is empty.
bool TFxnRVPageNumberItem::UpdateText() {
    QString text;
    if (FxnBuildIs(gfPaginated) && FxnRunningBuild().CurrentPageNumber)
        text = QString::number(FxnRunningBuild().CurrentPageNumber() + 1);
    if (text == Text) return false;
    Text = text;
    return true;
}
int TFxnRVPageNumberItem::GetWidth(const TRVDisplayContext&, TCustomRVData&) {
    // The text has to be current before the layout measures the label, since a step from 9 to 10
    // needs more width.
    UpdateText();
    return -1;  // the label's own size
}
bool TFxnRVPageNumberItem::Paint(const TRVDisplayContext&, TCustomRVData&, const QRectF&) {
    // The page may have moved on since the item was measured. The false that follows leaves the
    // drawing of the renewed label to the layout.
    UpdateText();
    return false;
}
// A web page has no page numbers, so the label is renewed but nothing is written.
void TFxnRVPageNumberItem::SaveToHTML(QIODevice&, TCustomRVData&, int, const QString&,
                                      TRVHTMLSavingData&) {
    UpdateText();
}
// Writes a field that the word processor works out itself, with FieldName as its instruction. The
// label serves as the result shown until then, so it is brought up to date first.
void TFxnRVPageNumberItem::SaveRTF(QIODevice& stream, TCustomRVData& d, int, int,
                                   TRVRTFSavingData& sd, TRVRTFDocType, bool) {
    UpdateText();
    const int cp = d.GetRVStyle() ? d.GetRVStyle()->DefCodePage : 1252;
    put(stream, QByteArray("{\\field{\\*\\fldinst ") + FieldName() + "}{\\fldrslt " +
                    EncodeRTFText(Text, cp, sd.Options.Has(rvrtfDuplicateUnicode)) + "}}");
}

void TFxnRVPageNumberItem::SaveOOXMLBeforeRun(QIODevice& stream, TCustomRVData&, int,
                                              TRVDocXSavingData&, bool) {
    UpdateText();
    // The Arabic switch asks for ordinary digits whatever numbering the section uses, and
    // MERGEFORMAT keeps the formatting when the field is updated.
    put(stream, QByteArray(kFieldBegin) + "<w:r><w:instrText xml:space=\"preserve\">" +
                    FieldName() + "  \\* Arabic  \\* MERGEFORMAT</w:instrText></w:r>" +
                    kFieldSeparate);
}
void TFxnRVPageNumberItem::SaveOOXML(QIODevice& stream, TCustomRVData&, int, TRVDocXSavingData&,
                                     bool) {
    UpdateText();
    put(stream, "<w:t>" + MakeOOXMLText(Text) + "</w:t>");
}
void TFxnRVPageNumberItem::SaveOOXMLAfterRun(QIODevice& stream, TCustomRVData&, int,
                                             TRVDocXSavingData&, bool) {
    put(stream, kFieldEnd);
}

TFxnRVTotalPagesNumberItem::TFxnRVTotalPagesNumberItem(TCustomRVData* d) : TFxnRVPageNumberItem(d) {
    StyleNo = fxnRVTotalPagesNumber;
    // While the base constructor runs, its UpdateText call reaches the base version and puts in
    // the current page. The call is repeated here so that the label starts with the total instead.
    UpdateText();
}
TFxnRVTotalPagesNumberItem::TFxnRVTotalPagesNumberItem(TCustomRVData* d, const QString& t, int s)
    : TFxnRVPageNumberItem(d, t, s) {
    StyleNo = fxnRVTotalPagesNumber;
    UpdateText();
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVTotalPagesNumberItem::Clone() const {
    return cloneOf(*this);
}
bool TFxnRVTotalPagesNumberItem::UpdateText() {
    // The old text is kept because the label is cleared before the total is asked for, and the
    // result has to tell whether the text changed in the end.
    const QString old = Text;
    Text.clear();
    try {
        // The value is a count and not an index, so nothing is added to it as for the current
        // page. If the callback throws, the label is left empty and the output goes on.
        if (FxnBuildIs(gfPaginated) && FxnRunningBuild().TotalPageNumber)
            Text = QString::number(FxnRunningBuild().TotalPageNumber());
    } catch (const std::exception&) {
        Text.clear();
    }
    return Text != old;
}

// ---- image map and barcode ----

bool TFxnRVItemLibPicture::GetBoolValueEx(TRVItemBoolPropertyEx prop, const TRVStyle* s) const {
    if (prop == rvbpAllowsFocus || prop == rvbpXORFocus) return true;
    // The picture acts as a link only while it has a tag, which holds the link's target.
    if (prop == rvbpJump) return !Tag.isEmpty();
    return TRVGraphicItemInfo::GetBoolValueEx(prop, s);
}
bool TFxnRVItemLibPicture::GetBoolValue(TRVItemBoolProperty prop) const {
    if (prop == rvbpResizable) return false;
    return TRVGraphicItemInfo::GetBoolValue(prop);
}
void TFxnRVItemLibPicture::SaveToHTML(QIODevice& stream, TCustomRVData& d, int itemNo,
                                      const QString&, TRVHTMLSavingData& sd) {
    RVSavePictureToHTML(stream, d, itemNo, sd);
}
void TFxnRVItemLibPicture::SaveRTF(QIODevice& stream, TCustomRVData& d, int itemNo, int,
                                   TRVRTFSavingData& sd, TRVRTFDocType, bool hiddenParent) {
    RVSavePictureToRTF(stream, d, itemNo, sd, hiddenParent);
}
void TFxnRVItemLibPicture::FillRTFTables(TRVRTFTables& tables, std::vector<int>&, TCustomRVData&) {
    RVFillPictureRTFTables(*this, tables);
}
// The result is finished Markdown, so encoding is turned off; escaping its brackets would turn the
// picture into plain text.
void TFxnRVItemLibPicture::AsMarkdown(TCustomRVData& d, int itemNo, const QString&,
                                      TRVMarkdownSavingData& sd, QString& markdown,
                                      bool& shouldEncode) {
    markdown = RVPictureMarkdown(d, itemNo, sd);
    shouldEncode = false;
}

TFxnRVItemImageMap::TFxnRVItemImageMap(TCustomRVData* d) : TFxnRVItemLibPicture(d) {
    StyleNo = fxnRVImageMap;
    Resizable = false;
}
// Hands over to the constructor above for the style number and the fixed size, then adds picture
// and alignment. The picture is moved in, so no second copy is made.
TFxnRVItemImageMap::TFxnRVItemImageMap(TCustomRVData* d, TRVGraphic AImage, TRVVAlign AVAlign)
    : TFxnRVItemImageMap(d) {
    Image = std::move(AImage);
    VAlign = AVAlign;
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemImageMap::Clone() const {
    return cloneOf(*this);
}
void TFxnRVItemImageMap::SaveToHTML(QIODevice& stream, TCustomRVData& d, int itemNo, const QString&,
                                    TRVHTMLSavingData& sd) {
    // The shapes are not stored in the item: its text is the key under which the project keeps the
    // map. Without a project the text is empty and the map has no areas.
    const QString mapText =
        project() ? project()->GetItemMetaStringValue(ItemText, QStringLiteral("imagemap"), {})
                  : QString();
    // The picture is written apart first: its element gets the map's name as it ends (the
    // stream may not seek back), and the map follows it.
    QBuffer picture;
    picture.open(QIODevice::ReadWrite);
    RVSavePictureToHTML(picture, d, itemNo, sd);
    QByteArray bytes = picture.data();
    // The last image tag is looked for, as other markup may come before it. If there is none, the
    // output is passed on unchanged and without a map.
    const qsizetype start = bytes.lastIndexOf("<img");
    const qsizetype end = start < 0 ? -1 : bytes.indexOf('>', start);
    if (end < 0) {
        put(stream, bytes);
        return;
    }
    // A new name for each writing keeps two uses of one image map on a page apart. It consists of
    // hexadecimal digits, so it needs no escaping.
    const QString name = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    // In a tag closed with a slash the new attribute has to go before the slash, otherwise before
    // the bracket.
    const qsizetype at = end > start && bytes[end - 1] == '/' ? end - 1 : end;
    bytes.insert(at, QStringLiteral(" usemap=\"#%1\"").arg(name).toLatin1());
    const QString map =
        QStringLiteral("<map name=\"%1\">%2</map>").arg(name, ConvertImageMapTextToHtml(mapText));
    // Searched for again because the attribute has pushed the end of the tag further on. The map
    // goes right behind it.
    const qsizetype after = bytes.indexOf('>', start) + 1;
    // The map may hold letters outside ASCII in its titles, so it has to be in the same encoding
    // as the page around it: UTF-8 or the style sheet's code page, with 1252 as the fallback.
    bytes.insert(
        after, sd.Has(rvsoUTF8)
                   ? map.toUtf8()
                   : RVEncodeToCodePage(map, d.GetRVStyle() ? d.GetRVStyle()->DefCodePage : 1252));
    put(stream, bytes);
}

TFxnRVItemBarCode::TFxnRVItemBarCode(TCustomRVData* d) : TFxnRVItemLibPicture(d) {
    StyleNo = fxnRVBarCode;
    Resizable = false;
}
TFxnRVItemBarCode::TFxnRVItemBarCode(TCustomRVData* d, TRVGraphic AImage, TRVVAlign AVAlign)
    : TFxnRVItemBarCode(d) {
    Image = std::move(AImage);
    VAlign = AVAlign;
}
std::unique_ptr<TCustomRVItemInfo> TFxnRVItemBarCode::Clone() const {
    return cloneOf(*this);
}

// The map text is read by the one reader of image map texts, so quoted titles and links (which
// may hold "|") keep the later fields in place and coordinates are always numbers.
QString ConvertImageMapTextToHtml(const QString& aMapText) {
    // Area texts: quotes as "&#34;", and the markup characters escaped as well.
    const auto text = [](QString t) {
        // The ampersand has to be first. Later it would also hit the ampersands that the other
        // replacements put in, and titles would show the codes instead of the characters.
        t.replace(u'&', QStringLiteral("&amp;"));
        t.replace(u'<', QStringLiteral("&lt;"));
        t.replace(u'>', QStringLiteral("&gt;"));
        t.replace(u'"', QStringLiteral("&#34;"));
        return t;
    };
    using K = TFxnImageMapShape::TKind;
    QString out;
    // A reading that ended early still gives areas for the shapes before the break. The loop binds
    // to a member of the temporary result, which keeps the whole result alive until the loop ends.
    for (const TFxnImageMapShape& area : FxnReadImageMapText(aMapText).Shapes) {
        QStringList coords;
        QString shape;
        switch (area.Kind) {
            case K::Rectangle:
                shape = QStringLiteral("rect");
                // The order is the one HTML expects for a rectangle: left, top, right, bottom. A
                // circle below gives its centre and then the radius, a polygon its points pair by
                // pair.
                for (int v : {area.Left, area.Top, area.Right, area.Bottom})
                    coords << QString::number(v);
                break;
            case K::Circle:
                shape = QStringLiteral("circle");
                for (int v : {area.X, area.Y, area.Radius}) coords << QString::number(v);
                break;
            case K::Polygon:
                shape = QStringLiteral("poly");
                for (const QPoint& p : area.Points)
                    coords << QString::number(p.x()) << QString::number(p.y());
                break;
        }
        const QString areaText = text(area.Title);
        QString target, extras;
        // The stored link is one string; the address and the further attributes are separated
        // here, as only the address may be encoded below.
        TFxnEditorHelper::GetHyperlinkTargetExtraFromString(area.Link, target, extras);
        out += QStringLiteral("<area shape=\"%1\" coords=\"%2\"").arg(shape, coords.join(u','));
        // The area is put together in separate pieces, so a percent sign with a digit in a title
        // is not filled in by a later arg call. The one value serves both attributes.
        out += QStringLiteral(" alt=\"%1\" title=\"%1\"").arg(areaText);
        // An area whose link would run a script stays an area without a link.
        if (!RVIsScriptAddress(target))
            out += QStringLiteral(" href=\"%1\" %2").arg(FxnHtmlEncode(target), extras);
        // Closed, so the pages of XML outputs stay well-formed (HTML reads it alike).
        out += QStringLiteral("/>");
    }
    return out;
}

// ---- registration ----

void FxnRegisterRVItems() {
    // Calling this again does nothing, and a second thread waits until the first has finished, so
    // callers need not keep track of whether it ran.
    static std::once_flag once;
    std::call_once(once, [] {
        struct Entry {
            int style;
            const char* cls;
            TRVItemClasses::Factory make;
        };
        // The pointer argument only carries the type for the template; it is null and is not used.
        // The result is a function that builds an item of that type for a given document.
        const auto of = []<class T>(T*) {
            return TRVItemClasses::Factory(
                [](TCustomRVData* d) -> std::unique_ptr<TCustomRVItemInfo> {
                    return std::make_unique<T>(d);
                });
        };
        // Links a style number with a class name and a factory. The number has to match the one
        // the class sets in its constructor, apart from the last row, which maps an older number
        // to the current class.
        const Entry entries[] = {
            {fxnRVLibVariable, "TFxnRVItemLibVariable", of((TFxnRVItemLibVariable*)nullptr)},
            {fxnRVLibMovie, "TFxnRVItemLibMovie", of((TFxnRVItemLibMovie*)nullptr)},
            {fxnRVLibDocument, "TFxnRVItemLibDocument", of((TFxnRVItemLibDocument*)nullptr)},
            {fxnRVLibHtmlCode, "TFxnRVItemLibHtmlCode", of((TFxnRVItemLibHtmlCode*)nullptr)},
            {fxnRVLibSnippet, "TFxnRVItemLibSnippet", of((TFxnRVItemLibSnippet*)nullptr)},
            {fxnRVInvisible, "TFxnRVItemInvisible", of((TFxnRVItemInvisible*)nullptr)},
            {fxnRVInvisibleTopicBeginner, "TFxnRVItemInvisibleTopicBeginner",
             of((TFxnRVItemInvisibleTopicBeginner*)nullptr)},
            {fxnRVInvisibleTopicSeparator, "TFxnRVItemInvisibleTopicSeparator",
             of((TFxnRVItemInvisibleTopicSeparator*)nullptr)},
            {fxnRVConditional, "TFxnRVItemConditional", of((TFxnRVItemConditional*)nullptr)},
            {fxnRVTocNumber, "TFxnRVTocNumberItem", of((TFxnRVTocNumberItem*)nullptr)},
            {fxnRVPageNumber, "TFxnRVPageNumberItem", of((TFxnRVPageNumberItem*)nullptr)},
            {fxnRVTotalPagesNumber, "TFxnRVTotalPagesNumberItem",
             of((TFxnRVTotalPagesNumberItem*)nullptr)},
            {fxnRVImageMap, "TFxnRVItemImageMap", of((TFxnRVItemImageMap*)nullptr)},
            {fxnRVBarCode, "TFxnRVItemBarCode", of((TFxnRVItemBarCode*)nullptr)},
            {fxnRVLibCounter, "TFxnRVItemLibCounter", of((TFxnRVItemLibCounter*)nullptr)},
            {fxnRVLegacyV2Anchor, "TFxnRVItemLegacyV2Anchor",
             of((TFxnRVItemLegacyV2Anchor*)nullptr)},
            // Older documents: -130 reads as a movie (new movies are written as -120).
            {fxnRVLibMovieOld, "TFxnRVItemLibMovie", of((TFxnRVItemLibMovie*)nullptr)},
        };
        for (const Entry& e : entries)
            TRVItemClasses::RegisterItemClass(e.style, QString::fromLatin1(e.cls), e.make);
        TFxnRVGraphicHandler::Install();
    });
}

}  // namespace fxn
