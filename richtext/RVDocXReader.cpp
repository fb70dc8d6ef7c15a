/*
 * Turns a DOCX package into rich text in a target document. Run finds the main part through the
 * package relationships, loads styles, numbering and notes into maps, and then walks the body,
 * handing paragraphs, tables, pictures, fields and links to the TRVReadBuilder. The element
 * methods share one stream reader standing on a start element and must consume that element
 * through its end. The current paragraph style, run properties, open links and open fields are
 * members, so nested content has to save and restore what it changes. Both entry points return
 * false with a reason when the package or its XML is refused.
 */
#include "richtext/RVDocXReader.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <QUrl>
#include <QXmlStreamReader>

#include "platform/graphics/Picture.h"
#include "platform/zip/ZipArchive.h"
#include "richtext/RVCode.h"
#include "richtext/RVReadBuilder.h"

namespace fxn {

namespace {

// Bounds on the whole package, passed to zip::Limits when the archive is opened; the byte bound is
// 1 GiB. Single parts have the tighter RVReadMaxFileSize.
constexpr qint64 MaxPackageEntries = 20000;
constexpr qint64 MaxPackageBytes = qint64(1024) * 1024 * 1024;
// Bounds depth_, the recursion through blocks, paragraphs, runs, tables and drawings, and also the
// element depth that drawing() counts for itself. It keeps a deeply nested document from
// exhausting the call stack.
constexpr int MaxXmlDepth = 256;
// Number of basedOn steps the style resolvers follow. It also ends a cycle such as A based on B
// based on A, which would otherwise recurse without end.
constexpr int MaxStyleChain = 32;

// Thrown from any depth of the reader to abandon the load; RVLoadDocXFromFile catches it and hands
// the text to the caller as the error.
struct DocXError {
    QString text;
};

// One property of a cascade step: a value set in the later layer replaces the earlier one, an
// unset value leaves it alone. Setting false counts as set, so a run can switch off the bold of
// its style.
template <typename T>
void take(std::optional<T>& to, const std::optional<T>& from) {
    if (from) to = from;
}

// Character properties of one layer (defaults, style or direct). An empty optional means the layer
// says nothing, which differs from an explicit false or normal; the fallbacks are filled in when
// currentTextStyle builds the font.
struct RunProps {
    std::optional<QString> font;
    std::optional<int> size;  // half points
    std::optional<bool> bold, italic, strike, hidden, caps, underline;
    std::optional<TRVUnderlineType> underlineType;
    std::optional<TColor> color, back;
    std::optional<TRVSubSuperScriptType> script;
    void merge(const RunProps& o) {
        take(font, o.font), take(size, o.size), take(bold, o.bold), take(italic, o.italic);
        take(strike, o.strike), take(hidden, o.hidden), take(caps, o.caps);
        take(underline, o.underline), take(underlineType, o.underlineType);
        take(color, o.color), take(back, o.back), take(script, o.script);
    }
};

// Paragraph properties of one layer, empty where the layer says nothing. Lengths stay in twips
// until startParagraph converts them. A negative first is a hanging indent; lineRule is 0 for a
// multiple of the line, 1 for at least and 2 for exact, and decides how line is read.
struct ParaProps {
    std::optional<TRVAlignment> align;
    std::optional<int> left, right, first, before, after, line, lineRule, outline, numId, ilvl;
    std::optional<bool> keepNext, keepLines, pageBreak, widow;
    std::optional<TColor> back;
    std::optional<std::vector<TRVTabInfo>> tabs;
    void merge(const ParaProps& o) {
        take(align, o.align), take(left, o.left), take(right, o.right), take(first, o.first);
        take(before, o.before), take(after, o.after), take(line, o.line);
        take(lineRule, o.lineRule), take(outline, o.outline), take(numId, o.numId);
        take(ilvl, o.ilvl), take(keepNext, o.keepNext), take(keepLines, o.keepLines);
        take(pageBreak, o.pageBreak), take(widow, o.widow), take(back, o.back);
        take(tabs, o.tabs);
    }
};

// A style as written, without what it inherits. The basedOn chain is followed at each use by
// resolveRun and resolvePara, so a style may be defined before its base.
struct StyleDef {
    QString name, basedOn;
    bool paragraph = true;
    ParaProps p;
    RunProps r;
};

struct Relationship {
    QString target;  // a part name inside the package, or an outside address
    bool external = false;
};

// A level of an abstract numbering, already converted to the model's list level.
struct NumLevel {
    TRVListLevel level;
    bool silent = false;  // no marker at all (format "none", no text): no list paragraph
};

// A numbering instance: it borrows its levels from an abstract numbering and may override where
// single levels start.
struct NumDef {
    QString abstractId;
    std::map<int, int> startOverride;  // level -> start
};

// What the reader remembers about an instance once a paragraph has used it. listNo stays -1 until
// then, and levelSeen marks the levels whose first paragraph has passed, since a restart applies
// to that paragraph alone.
struct NumUse {
    int listNo = -1;
    std::vector<bool> levelSeen;
    bool restart = false;  // a further instance of a list: numbering starts again
};

// An open field. While result is false the instruction text is still being gathered into instr;
// once it is true, field holds the parsed instruction and the text that follows is the field's
// displayed result.
struct FieldCtx {
    QString instr;
    bool result = false;
    TRVReadField field;
};

// Compares local names, so the prefix plays no part: w:val is found as "val" and r:id as "id". The
// first match in document order wins, and a missing attribute gives a null view, which compares
// unequal to any non-empty value.
QStringView attr(const QXmlStreamReader& x, QLatin1StringView name) {
    for (const QXmlStreamAttribute& a : x.attributes())
        if (a.name() == name) return a.value();
    return {};
}

// Missing, empty or non-numeric values give nullopt, so callers can tell an absent setting from 0.
// A fraction is accepted and cut, "12.7" giving 12, and whole numbers outside the int range are
// clamped instead of wrapping.
std::optional<int> intAttr(const QXmlStreamReader& x, QLatin1StringView name) {
    const QStringView v = attr(x, name);
    if (v.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok) {
        const double d = v.toDouble(&ok);
        if (!ok) return std::nullopt;
        return int(std::clamp(d, double(INT_MIN), double(INT_MAX)));
    }
    return int(std::clamp<qint64>(n, INT_MIN, INT_MAX));
}

// An on/off property: present without a value or with a true value is on.
bool onOff(const QXmlStreamReader& x) {
    // A missing attribute gives a null view that matches none of the off words, which is how a
    // bare element such as w:b comes out as on.
    const QStringView v = attr(x, QLatin1StringView("val"));
    return !(v == u"0" || v == u"false" || v == u"off" || v == u"none");
}

// Takes exactly six hex digits in RRGGBB order and swaps red and blue, because TColor keeps red in
// the low byte: "FF8000" becomes 0x0080FF. Other text, "auto" among it, gives nullopt.
std::optional<TColor> hexColor(QStringView v) {
    if (v.size() != 6) return std::nullopt;
    bool ok = false;
    const uint rgb = v.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return TColor(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

// The values are TColor, with blue in the high byte, so yellow is 0x00FFFF. A name outside the
// table, such as "none", gives nullopt.
std::optional<TColor> highlightColor(QStringView v) {
    static const std::pair<const char16_t*, TColor> names[] = {
        {u"yellow", 0x00FFFF},      {u"green", 0x00FF00},     {u"cyan", 0xFFFF00},
        {u"magenta", 0xFF00FF},     {u"blue", 0xFF0000},      {u"red", 0x0000FF},
        {u"darkBlue", 0x800000},    {u"darkCyan", 0x808000},  {u"darkGreen", 0x008000},
        {u"darkMagenta", 0x800080}, {u"darkRed", 0x000080},   {u"darkYellow", 0x008080},
        {u"darkGray", 0x808080},    {u"lightGray", 0xC0C0C0}, {u"black", 0}};
    for (const auto& [n, c] : names)
        if (v == QStringView(n)) return c;
    return std::nullopt;
}

// Folds a part name: package names compare without regard to case.
QString partKey(const QString& name) {
    return name.toLower();
}

// A part target relative to the folder of the part that names it; empty when it leaves the
// package.
QString resolveTarget(const QString& fromPart, QString target) {
    // The fragment is cut before percent-decoding, so an encoded "%23" in a part name survives as
    // a real '#' and is not mistaken for the start of a fragment.
    const qsizetype hash = target.indexOf(u'#');
    if (hash >= 0) target.truncate(hash);
    target = QUrl::fromPercentEncoding(target.toUtf8());
    if (target.isEmpty()) return {};
    QString path;
    // A leading slash means the package root: "/word/a.xml" gives "word/a.xml". Anything else
    // hangs on the folder of the naming part, so "media/image1.png" named by "word/document.xml"
    // gives "word/media/image1.png".
    if (target.startsWith(u'/')) {
        path = target.mid(1);
    } else {
        const qsizetype slash = fromPart.lastIndexOf(u'/');
        path = (slash >= 0 ? fromPart.left(slash + 1) : QString()) + target;
    }
    // Folding comes first so that harmless steps back are kept and escapes show at the front:
    // "word/../media/a.png" becomes "media/a.png", while "word/../../a.png" becomes "../a.png" and
    // is refused. Backslashes and colons are refused too, as they could form a path of another
    // kind.
    path = QDir::cleanPath(path);
    if (path.startsWith(u'/') || path == u".." || path.startsWith(u"../") || path.contains(u'\\') ||
        path.contains(u':'))
        return {};
    return path;
}

// Reads one package: construct it, call Run once, drop it. The archive is held by reference and
// must outlive the reader. rels_ points at a member, so a copied reader would look up
// relationships in the original.
class DocXReader {
public:
    DocXReader(TCustomRVData& target, zip::Archive& zip, const TRVDocXReaderProperties& props)
        : b_(target, rvlfDocX), zip_(zip), props_(props) {
        // Indexes the ordinary files by folded name. Directories, links, special entries and names
        // that fail the archive's check stay out, so a relationship naming one finds no part. Of
        // two names that differ in case alone, the later entry replaces the earlier.
        for (int i = 0; i < zip.Count(); ++i) {
            const zip::Entry e = zip.At(i);
            if (!e.IsDirectory && !e.IsLink && !e.IsSpecial &&
                zip::Archive::CheckEntryName(e.Name).isEmpty())
                parts_.insert(partKey(e.Name), i);
        }
    }

    void Run();

private:
    QByteArray part(const QString& name, bool required);
    void open(QXmlStreamReader& x, const QByteArray& bytes, const QString& name);
    std::map<QString, Relationship> readRels(const QString& partName);
    void readStyles(const QString& name);
    void readNumbering(const QString& name);
    void readNotes(const QString& name, bool endnotes);
    void readParaProps(QXmlStreamReader& x, ParaProps& p, RunProps* markRun);
    void readRunProps(QXmlStreamReader& x, RunProps& r, QString* runStyle = nullptr);
    void readTabs(QXmlStreamReader& x, std::vector<TRVTabInfo>& tabs);

    // content
    void blocks(QXmlStreamReader& x);  // children of a block container
    bool block(QXmlStreamReader& x);   // false when the element is no block element
    void paragraph(QXmlStreamReader& x);
    void startParagraph(const ParaProps& direct);
    void inlines(QXmlStreamReader& x);
    bool inlineElement(QXmlStreamReader& x);
    void run(QXmlStreamReader& x);
    void table(QXmlStreamReader& x);
    void drawing(QXmlStreamReader& x, bool vml);
    void math(QXmlStreamReader& x);
    void skip(QXmlStreamReader& x) { x.skipCurrentElement(); }
    // Each call needs a matching leave() on the normal way out. When an exception passes through,
    // the count stays raised, which does not matter because the load ends there.
    void enter() {
        if (++depth_ > MaxXmlDepth) throw DocXError{QStringLiteral("The document nests too deep")};
    }
    void leave() { --depth_; }

    void addText(const QString& text);
    void fieldInstruction(FieldCtx& f);
    int currentTextStyle();
    RunProps resolveRun(const QString& styleId, int guard = 0);
    ParaProps resolvePara(const QString& styleId, int guard = 0);
    int listFor(int numId, int level, bool& reset, int& startFrom);
    int units(int twips) const { return b_.Units(twips); }
    // A twip is 635 EMU, so 914400 EMU (one inch) gives 1440 twips. The clamp turns negative sizes
    // into 0 and keeps the result within int before the cast.
    int emu(qint64 v) const {
        return b_.Units(int(std::clamp<qint64>(v / 635, 0, RVReadMaxTwips)));
    }

    TRVReadBuilder b_;
    zip::Archive& zip_;
    TRVDocXReaderProperties props_;
    // Folded part name to entry index in the archive.
    QHash<QString, int> parts_;
    QString docPart_;
    std::map<QString, Relationship> docRels_;
    // Relationship ids have meaning only within their own part: "rId1" of the footnotes and of the
    // body are unrelated. readNotes therefore redirects this pointer while it reads, and puts it
    // back.
    const std::map<QString, Relationship>* rels_ = &docRels_;  // of the part being read
    std::map<QString, StyleDef> styles_;
    RunProps defRun_;
    ParaProps defPara_;
    std::map<QString, std::vector<NumLevel>> abstracts_;
    std::map<int, NumDef> nums_;
    std::map<int, NumUse> numUse_;
    std::map<int, int> listOwner_;  // list style -> the numbering instance that took it first
    // Notes are read before the body and wait here under their id until a reference in the body
    // takes ownership of the document.
    std::map<QString, std::unique_ptr<TRVNoteData>> footnotes_, endnotes_;
    std::map<QString, std::map<QString, Relationship>> noteRels_;
    int depth_ = 0;
    // state of the paragraph and run being read
    QString paraStyleId_;
    // Run style and direct properties of the current run, without defaults or paragraph style. It
    // is empty between runs, so text that arrives outside a run, as in an equation, gets the
    // paragraph's look.
    RunProps runProps_;
    // Used as a stack: the innermost hyperlink element is at the back.
    std::vector<std::pair<QString, QString>> links_;  // hyperlink elements: target, extras
    // Open fields, innermost at the back. They are kept across paragraphs because a complex field
    // may begin in one paragraph and end in a later one.
    std::vector<FieldCtx> fields_;
    // True while readNotes runs. It stops notes within notes and text boxes within notes, and it
    // lets the note's own reference mark through.
    bool inNote_ = false;
};

// Looks the part up without regard to case and unpacks it. A missing optional part gives empty
// bytes, which callers treat like an empty part; a missing required one, a failed read or an
// oversized part throws.
QByteArray DocXReader::part(const QString& name, bool required) {
    auto it = parts_.constFind(partKey(name));
    if (it == parts_.cend()) {
        if (required) throw DocXError{QStringLiteral("The package has no part \"%1\"").arg(name)};
        return {};
    }
    QByteArray bytes;
    try {
        bytes = zip_.Read(it.value());
    } catch (const zip::ZipError& e) {
        throw DocXError{QString::fromUtf8(e.what())};
    }
    if (bytes.size() > RVReadMaxFileSize)
        throw DocXError{QStringLiteral("The part \"%1\" is too large").arg(name)};
    return bytes;
}

// Positions the reader on the root element; a DOCTYPE refuses the part.
void DocXReader::open(QXmlStreamReader& x, const QByteArray& bytes, const QString& name) {
    // A document type could declare entities that expand far beyond the size of the part, so it is
    // refused before any content is read. If the XML fails before a root element, the loop just
    // ends, and the caller's next readNextStartElement returns false.
    x.clear();
    x.addData(bytes);
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::DTD)
            throw DocXError{QStringLiteral("The part \"%1\" declares a DOCTYPE").arg(name)};
        if (t == QXmlStreamReader::StartElement) return;
    }
}

std::map<QString, Relationship> DocXReader::readRels(const QString& partName) {
    std::map<QString, Relationship> rels;
    // The relationships sit in a "_rels" folder beside the part: "word/document.xml" leads to
    // "word/_rels/document.xml.rels". An empty part name gives "_rels/.rels", the relationships of
    // the package itself.
    const qsizetype slash = partName.lastIndexOf(u'/');
    const QString relsName = (slash >= 0 ? partName.left(slash + 1) : QString()) + "_rels/" +
                             partName.mid(slash + 1) + ".rels";
    const QByteArray bytes = part(relsName, false);
    if (bytes.isEmpty()) return rels;
    QXmlStreamReader x;
    open(x, bytes, relsName);
    while (x.readNextStartElement()) {
        if (x.name() == u"Relationship") {
            Relationship r;
            r.external = attr(x, QLatin1StringView("TargetMode")) == u"External";
            const QString target = attr(x, QLatin1StringView("Target")).toString();
            // An external target is kept as written, since it is an address and no part name. An
            // internal one is resolved against the naming part and may come out empty, which later
            // lookups take as no part.
            r.target = r.external ? target : resolveTarget(partName, target);
            if (rels.size() < 100000) rels[attr(x, QLatin1StringView("Id")).toString()] = r;
        }
        x.skipCurrentElement();
    }
    return rels;
}

void DocXReader::readTabs(QXmlStreamReader& x, std::vector<TRVTabInfo>& tabs) {
    while (x.readNextStartElement()) {
        if (x.name() == u"tab" && tabs.size() < 64) {
            const QStringView v = attr(x, QLatin1StringView("val"));
            // A "clear" entry removes a stop and is not one itself, so it adds nothing. The stops
            // stay in file order here and are sorted when the paragraph is started.
            if (v != u"clear") {
                TRVTabInfo t;
                t.Align = v == u"right" || v == u"end" ? rvtaRight
                          : v == u"center"             ? rvtaCenter
                                                       : rvtaLeft;
                t.Position = units(intAttr(x, QLatin1StringView("pos")).value_or(0));
                const QStringView l = attr(x, QLatin1StringView("leader"));
                t.Leader = l == u"dot"          ? QStringLiteral(".")
                           : l == u"hyphen"     ? QStringLiteral("-")
                           : l == u"underscore" ? QStringLiteral("_")
                           : l == u"middleDot"  ? QString(QChar(0xB7))
                                                : QString();
                tabs.push_back(t);
            }
        }
        x.skipCurrentElement();
    }
}

// Expects the reader on the properties element and leaves it at that element's end. Besides
// filling p it writes pStyle into the member paraStyleId_, so callers that read definitions
// instead of a paragraph save and restore that member. Without markRun, run properties found
// inside are skipped.
void DocXReader::readParaProps(QXmlStreamReader& x, ParaProps& p, RunProps* markRun) {
    while (x.readNextStartElement()) {
        const QStringView n = x.name();
        if (n == u"pStyle") {
            paraStyleId_ = attr(x, QLatin1StringView("val")).toString();
        } else if (n == u"jc") {
            const QStringView v = attr(x, QLatin1StringView("val"));
            p.align = v == u"center"                 ? rvaCenter
                      : v == u"right" || v == u"end" ? rvaRight
                      : v == u"both"                 ? rvaJustify
                      : v == u"distribute"           ? rvaDistribute
                                                     : rvaLeft;
        } else if (n == u"ind") {
            // The newer names "start" and "end" are read after "left" and "right" and win when
            // both are present. Likewise "hanging" overrides "firstLine" and is stored negated:
            // hanging 360 gives first = -360.
            if (auto v = intAttr(x, QLatin1StringView("left"))) p.left = v;
            if (auto v = intAttr(x, QLatin1StringView("start"))) p.left = v;
            if (auto v = intAttr(x, QLatin1StringView("right"))) p.right = v;
            if (auto v = intAttr(x, QLatin1StringView("end"))) p.right = v;
            if (auto v = intAttr(x, QLatin1StringView("firstLine"))) p.first = v;
            if (auto v = intAttr(x, QLatin1StringView("hanging"))) p.first = -*v;
        } else if (n == u"spacing") {
            if (auto v = intAttr(x, QLatin1StringView("before"))) p.before = v;
            if (auto v = intAttr(x, QLatin1StringView("after"))) p.after = v;
            if (auto v = intAttr(x, QLatin1StringView("line"))) p.line = v;
            const QStringView rule = attr(x, QLatin1StringView("lineRule"));
            if (!rule.isEmpty()) p.lineRule = rule == u"exact" ? 2 : rule == u"atLeast" ? 1 : 0;
        } else if (n == u"keepNext") {
            p.keepNext = onOff(x);
        } else if (n == u"keepLines") {
            p.keepLines = onOff(x);
        } else if (n == u"pageBreakBefore") {
            p.pageBreak = onOff(x);
        } else if (n == u"widowControl") {
            p.widow = onOff(x);
        } else if (n == u"outlineLvl") {
            p.outline = intAttr(x, QLatin1StringView("val"));
        } else if (n == u"shd") {
            if (auto c = hexColor(attr(x, QLatin1StringView("fill")))) p.back = c;
        } else if (n == u"numPr") {
            // An explicit numId of 0 is kept as a value and not as unset. It overrides the numId
            // of the style, and startParagraph, which asks for numbers above 0, then makes a plain
            // paragraph.
            while (x.readNextStartElement()) {
                if (x.name() == u"ilvl") p.ilvl = intAttr(x, QLatin1StringView("val"));
                if (x.name() == u"numId") p.numId = intAttr(x, QLatin1StringView("val"));
                x.skipCurrentElement();
            }
            // The inner loop has already consumed the end of numPr. Falling through to
            // skipCurrentElement would swallow the remaining properties up to the end of the
            // parent; the other branches that read their own children continue for the same
            // reason.
            continue;
        } else if (n == u"tabs") {
            std::vector<TRVTabInfo> tabs;
            readTabs(x, tabs);
            p.tabs = tabs;
            continue;
        } else if (n == u"rPr" && markRun) {
            readRunProps(x, *markRun);
            continue;
        }
        x.skipCurrentElement();
    }
}

// Fills r from a run properties element and leaves the reader at its end. The character style name
// is reported only when the caller passes runStyle; style definitions and defaults do not, and the
// element is skipped there.
void DocXReader::readRunProps(QXmlStreamReader& x, RunProps& r, QString* runStyle) {
    while (x.readNextStartElement()) {
        const QStringView n = x.name();
        if (n == u"rStyle" && runStyle) {
            *runStyle = attr(x, QLatin1StringView("val")).toString();
        } else if (n == u"rFonts") {
            QStringView f = attr(x, QLatin1StringView("ascii"));
            if (f.isEmpty()) f = attr(x, QLatin1StringView("hAnsi"));
            if (!f.isEmpty()) r.font = f.toString();
        } else if (n == u"sz") {
            r.size = intAttr(x, QLatin1StringView("val"));
        } else if (n == u"b") {
            r.bold = onOff(x);
        } else if (n == u"i") {
            r.italic = onOff(x);
        } else if (n == u"strike" || n == u"dstrike") {
            r.strike = onOff(x);
        } else if (n == u"vanish") {
            r.hidden = onOff(x);
        } else if (n == u"caps") {
            r.caps = onOff(x);
        } else if (n == u"u") {
            const QStringView v = attr(x, QLatin1StringView("val"));
            // Underline is stored as an explicit yes or no, so "none" on a run cancels the
            // underline of its style. Kinds that are not listed come out as a normal line.
            r.underline = !(v == u"none" || v == u"0");
            r.underlineType = v == u"thick"    ? rvutThick
                              : v == u"double" ? rvutDouble
                              : v == u"dotted" ? rvutDotted
                              : v == u"dash"   ? rvutDashed
                                               : rvutNormal;
        } else if (n == u"color") {
            const QStringView v = attr(x, QLatin1StringView("val"));
            // "auto" becomes an explicit window text colour and not an unset value, so it
            // overrides a colour inherited from a style.
            r.color = v == u"auto" ? std::optional<TColor>(clWindowText) : hexColor(v);
        } else if (n == u"highlight") {
            r.back = highlightColor(attr(x, QLatin1StringView("val")));
        } else if (n == u"shd") {
            if (auto c = hexColor(attr(x, QLatin1StringView("fill")))) r.back = c;
        } else if (n == u"vertAlign") {
            const QStringView v = attr(x, QLatin1StringView("val"));
            r.script = v == u"superscript" ? rvsssSuperScript
                       : v == u"subscript" ? rvsssSubscript
                                           : rvsssNormal;
        }
        x.skipCurrentElement();
    }
}

void DocXReader::readStyles(const QString& name) {
    const QByteArray bytes = part(name, false);
    if (bytes.isEmpty()) return;
    QXmlStreamReader x;
    open(x, bytes, name);
    while (x.readNextStartElement()) {
        if (x.name() == u"docDefaults") {
            while (x.readNextStartElement()) {
                // The defaults are wrapped once more: rPrDefault holds rPr and pPrDefault holds
                // pPr. The flag makes sure that each wrapper yields its own kind only.
                const bool r = x.name() == u"rPrDefault";
                while (x.readNextStartElement()) {
                    if (r && x.name() == u"rPr")
                        readRunProps(x, defRun_);
                    else if (!r && x.name() == u"pPr")
                        readParaProps(x, defPara_, nullptr);
                    else
                        x.skipCurrentElement();
                }
            }
            continue;
        }
        if (x.name() != u"style" || styles_.size() >= 20000) {
            x.skipCurrentElement();
            continue;
        }
        StyleDef s;
        const QStringView type = attr(x, QLatin1StringView("type"));
        s.paragraph = type == u"paragraph";
        const QString id = attr(x, QLatin1StringView("styleId")).toString();
        // Evaluated before the children are read, because type is a view into the reader's current
        // element. Table and numbering styles are still parsed through to their end but not
        // stored.
        const bool keep = type == u"paragraph" || type == u"character";
        while (x.readNextStartElement()) {
            const QStringView n = x.name();
            if (n == u"name")
                s.name = attr(x, QLatin1StringView("val")).toString();
            else if (n == u"basedOn")
                s.basedOn = attr(x, QLatin1StringView("val")).toString();
            if (n == u"pPr") {
                // readParaProps would leave a pStyle found here behind as the current paragraph
                // style, so the member is put back.
                const QString saved = paraStyleId_;
                readParaProps(x, s.p, nullptr);
                paraStyleId_ = saved;
            } else if (n == u"rPr") {
                readRunProps(x, s.r);
            } else {
                x.skipCurrentElement();
            }
        }
        if (keep && !id.isEmpty()) styles_[id] = s;
    }
}

// Builds the character properties of a style from the root of its basedOn chain down, so that the
// derived style's own values are merged last and win. An unknown or empty id gives empty
// properties. A style based on itself is cut at once, longer cycles by the guard.
RunProps DocXReader::resolveRun(const QString& styleId, int guard) {
    RunProps r;
    auto it = styles_.find(styleId);
    if (it == styles_.end() || guard > MaxStyleChain) return r;
    if (!it->second.basedOn.isEmpty() && it->second.basedOn != styleId)
        r = resolveRun(it->second.basedOn, guard + 1);
    r.merge(it->second.r);
    return r;
}

// The same walk for paragraph properties. The guard runs from 0 to MaxStyleChain; one step
// further, the base counts as empty and the styles gathered so far still apply.
ParaProps DocXReader::resolvePara(const QString& styleId, int guard) {
    ParaProps p;
    auto it = styles_.find(styleId);
    if (it == styles_.end() || guard > MaxStyleChain) return p;
    if (!it->second.basedOn.isEmpty() && it->second.basedOn != styleId)
        p = resolvePara(it->second.basedOn, guard + 1);
    p.merge(it->second.p);
    return p;
}

// Symbol-font bullets are private-use characters: the usual ones as their Unicode forms.
QString bulletText(const QString& text) {
    QString out;
    for (QChar c : text) {
        // The four named bullets are tested before the general range because three of them lie
        // inside it. The rest of the range is shifted down by 0xF000, so 0xF041 becomes 0x41, the
        // letter A. The character is mapped by code only; its font is not looked at.
        const char16_t u = c.unicode();
        if (u == 0xF0B7 || u == 0xB7)
            out += QChar(0x2022);
        else if (u == 0xF0A7)
            out += QChar(0x25AA);
        else if (u == 0xF0D8)
            out += QChar(0x27A2);
        else if (u == 0xF0FC)
            out += QChar(0x2713);
        else if (u >= 0xF020 && u <= 0xF0FF)
            out += QChar(char16_t(u - 0xF000));
        else
            out += c;
    }
    return out;
}

// Loads both halves of the numbering part: abstract numberings with their levels, and the
// instances that point to them. They are joined only in listFor, so their order in the part does
// not matter.
void DocXReader::readNumbering(const QString& name) {
    const QByteArray bytes = part(name, false);
    if (bytes.isEmpty()) return;
    QXmlStreamReader x;
    open(x, bytes, name);
    while (x.readNextStartElement()) {
        if (x.name() == u"abstractNum" && abstracts_.size() < 10000) {
            const QString id = attr(x, QLatin1StringView("abstractNumId")).toString();
            std::vector<NumLevel> levels;
            while (x.readNextStartElement()) {
                if (x.name() != u"lvl") {
                    x.skipCurrentElement();
                    continue;
                }
                const int ilvl = intAttr(x, QLatin1StringView("ilvl")).value_or(0);
                NumLevel lv;
                TRVListLevel& l = lv.level;
                // A level without a number format counts in decimal.
                QString fmt = QStringLiteral("decimal"), text;
                ParaProps ind;
                while (x.readNextStartElement()) {
                    const QStringView n = x.name();
                    if (n == u"start") {
                        l.StartFrom = intAttr(x, QLatin1StringView("val")).value_or(1);
                    } else if (n == u"numFmt") {
                        fmt = attr(x, QLatin1StringView("val")).toString();
                    } else if (n == u"lvlText") {
                        text = attr(x, QLatin1StringView("val")).toString();
                    } else if (n == u"lvlJc") {
                        const QStringView v = attr(x, QLatin1StringView("val"));
                        l.MarkerAlignment = v == u"center"                 ? rvmaCenter
                                            : v == u"right" || v == u"end" ? rvmaRight
                                                                           : rvmaLeft;
                    } else if (n == u"pPr") {
                        const QString saved = paraStyleId_;
                        // Only the indents in ind are used from this level's paragraph properties;
                        // the style name it may write to the member is undone on the next line.
                        readParaProps(x, ind, nullptr);
                        paraStyleId_ = saved;
                        continue;
                    } else if (n == u"isLgl") {
                        l.Options.Set(rvloLegalStyleNumbering, onOff(x));
                    }
                    x.skipCurrentElement();
                }
                l.ListType = fmt == u"upperRoman"                 ? rvlstUpperRoman
                             : fmt == u"lowerRoman"               ? rvlstLowerRoman
                             : fmt == u"upperLetter"              ? rvlstUpperAlpha
                             : fmt == u"lowerLetter"              ? rvlstLowerAlpha
                             : fmt == u"decimalZero"              ? rvlstDecimalLeadingZero
                             : fmt == u"bullet" || fmt == u"none" ? rvlstBullet
                                                                  : rvlstDecimal;
                if (l.ListType == rvlstBullet) {
                    const QString bullet = bulletText(text);
                    l.FormatString = bullet;
                    // A single character beyond Latin-1, such as the U+2022 that bulletText makes,
                    // becomes a Unicode bullet. Longer text or a plain "o" stays an ordinary
                    // bullet with a format string.
                    if (bullet.size() == 1 && bullet[0].unicode() > 0xFF) {
                        l.ListType = rvlstUnicodeBullet;
                        l.FormatStringW = bullet;
                    }
                } else {
                    // "%1." counts levels from 1; the model's placeholders from 0
                    QString f;
                    for (qsizetype i = 0; i < text.size(); ++i) {
                        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' &&
                            text[i + 1] <= u'9') {
                            // arg() fills the inner %1 and leaves the first percent sign standing,
                            // so "%1.%2" turns into "%0:s.%1:s". The extra step of i passes over
                            // the digit just used.
                            f += QStringLiteral("%%1:s").arg(text[i + 1].unicode() - u'1');
                            ++i;
                        } else if (text[i] == u'%') {
                            // A percent sign that starts no placeholder is doubled, so that the
                            // format string shows it as text.
                            f += QStringLiteral("%%");
                        } else {
                            f += text[i];
                        }
                    }
                    l.FormatString = f;
                }
                // Such a level has neither number nor text. listFor answers -1 for it, and its
                // paragraph becomes an ordinary one with its own indents.
                lv.silent = fmt == u"none" && text.isEmpty();
                // The marker stands where the first line would begin: left 720 with hanging 360
                // gives a text indent of 720 twips and a marker at 360.
                const int left = ind.left.value_or(0), first = ind.first.value_or(0);
                l.LeftIndent = units(left);
                l.MarkerIndent = units(left + first);
                l.FirstIndent = 0;
                // Levels run from 0 to 8 and others are dropped. A level that skips numbers fills
                // the gap with default levels, so the index into the vector remains the level
                // number. listFor relies on the limit of nine for levelSeen.
                if (ilvl >= 0 && ilvl < 9) {
                    if (levels.size() <= size_t(ilvl)) levels.resize(size_t(ilvl) + 1);
                    levels[size_t(ilvl)] = lv;
                }
            }
            abstracts_[id] = levels;
            continue;
        }
        if (x.name() == u"num" && nums_.size() < 10000) {
            const int numId = intAttr(x, QLatin1StringView("numId")).value_or(0);
            NumDef d;
            while (x.readNextStartElement()) {
                if (x.name() == u"abstractNumId") {
                    d.abstractId = attr(x, QLatin1StringView("val")).toString();
                } else if (x.name() == u"lvlOverride") {
                    const int ilvl = intAttr(x, QLatin1StringView("ilvl")).value_or(0);
                    while (x.readNextStartElement()) {
                        // Only the start value of an override is taken; a redefinition of the
                        // level inside it is skipped.
                        if (x.name() == u"startOverride")
                            d.startOverride[ilvl] =
                                intAttr(x, QLatin1StringView("val")).value_or(1);
                        x.skipCurrentElement();
                    }
                    continue;
                }
                x.skipCurrentElement();
            }
            nums_[numId] = d;
            continue;
        }
        x.skipCurrentElement();
    }
}

// The list style of a numbering instance, with the restart of its first paragraph at a level.
int DocXReader::listFor(int numId, int level, bool& reset, int& startFrom) {
    reset = false;
    startFrom = 1;
    auto n = nums_.find(numId);
    if (n == nums_.end()) return -1;
    auto a = abstracts_.find(n->second.abstractId);
    if (a == abstracts_.end() || a->second.empty()) return -1;
    // a heading's outline numbering that shows nothing leaves the paragraph out of any list
    if (a->second[size_t(std::clamp(level, 0, int(a->second.size()) - 1))].silent) return -1;
    NumUse& use = numUse_[numId];
    if (use.listNo < 0) {
        TRVListInfo info;
        for (const NumLevel& l : a->second) info.Levels.push_back(l.level);
        // Styles without numbering can be shared freely, since bullets have no count to disturb.
        // Numbered ones are shared only if the properties allow it.
        const bool reuse = !info.HasNumbering() || props_.CanReuseNumberedLists;
        use.listNo = b_.ListStyleNo(info, reuse);
        use.levelSeen.assign(9, false);
        // Two instances can end up with the same list style. The first to come owns its count; a
        // later one is marked for restart, or it would carry on the owner's numbers.
        auto owner = listOwner_.find(use.listNo);
        if (owner == listOwner_.end())
            listOwner_[use.listNo] = numId;
        else
            use.restart = true;
    }
    level = std::clamp(level, 0, int(a->second.size()) - 1);
    // The first paragraph of this instance at this level decides about a restart, and later ones
    // simply continue. An explicit override comes first: a start override of 5 gives reset with
    // startFrom 5. Otherwise a non-owning instance restarts at the level's own start.
    if (!use.levelSeen[size_t(level)]) {
        use.levelSeen[size_t(level)] = true;
        auto o = n->second.startOverride.find(level);
        if (o != n->second.startOverride.end()) {
            reset = true;
            startFrom = o->second;
        } else if (use.restart) {
            reset = true;
            startFrom = a->second[size_t(level)].level.StartFrom;
        }
    }
    return use.listNo;
}

// Reads each note into a document of its own and files it by id for the body to collect. It needs
// styles and numbering loaded first, as note paragraphs resolve against them, and it has to finish
// before the body is read.
void DocXReader::readNotes(const QString& name, bool endnotes) {
    if (!props_.ReadNotes || name.isEmpty()) return;
    const QByteArray bytes = part(name, false);
    if (bytes.isEmpty()) return;
    std::map<QString, Relationship> rels = readRels(name);
    QXmlStreamReader x;
    open(x, bytes, name);
    auto& notes = endnotes ? endnotes_ : footnotes_;
    const auto* saved = rels_;
    // From here ids in hyperlinks and pictures resolve against the notes part. The map is local,
    // so the pointer has to be set back before the map is moved away or the function returns.
    rels_ = &rels;
    inNote_ = true;
    while (x.readNextStartElement()) {
        const QStringView type = attr(x, QLatin1StringView("type"));
        // Notes with another type, such as the separator lines, are layout and not text that a
        // reference leads to.
        if ((x.name() != u"footnote" && x.name() != u"endnote") ||
            (!type.isEmpty() && type != u"normal")) {
            x.skipCurrentElement();
            continue;
        }
        const QString id = attr(x, QLatin1StringView("id")).toString();
        auto doc = std::make_unique<TRVNoteData>(nullptr);
        // Between these two calls the builder's content goes into the note's document. The pair
        // has to stay balanced, or the text that follows would land in the wrong document.
        b_.EnterDocument(*doc);
        blocks(x);
        b_.LeaveDocument();
        notes[id] = std::move(doc);
    }
    inNote_ = false;
    rels_ = saved;
    noteRels_[name] = std::move(rels);
}

// ---- content ----

void DocXReader::blocks(QXmlStreamReader& x) {
    // The reader stands on the container and is at its end afterwards. Elements that block() does
    // not know are skipped here whole.
    enter();
    while (x.readNextStartElement())
        if (!block(x)) x.skipCurrentElement();
    leave();
}

// Returns true when the element has been consumed through its end and false when it has not been
// touched; in that case the caller must skip it. A caller that ignores false would walk into the
// unknown element's children.
bool DocXReader::block(QXmlStreamReader& x) {
    const QStringView n = x.name();
    if (n == u"p") {
        paragraph(x);
    } else if (n == u"tbl") {
        table(x);
    } else if (n == u"sdt") {
        while (x.readNextStartElement()) {
            if (x.name() == u"sdtContent")
                blocks(x);
            else
                x.skipCurrentElement();
        }
    } else if (n == u"customXml" || n == u"ins" || n == u"moveTo" || n == u"smartTag") {
        // These wrappers are transparent. Inserted and moved-in content is read, while deleted
        // content has no branch here and is skipped, so tracked changes come in as if accepted.
        blocks(x);
    } else if (n == u"bookmarkStart") {
        const QString name = attr(x, QLatin1StringView("name")).toString();
        // Word keeps the place of the last edit under this name; it is no anchor of the document's
        // own.
        if (name != u"_GoBack") b_.AddAnchor(name);
        x.skipCurrentElement();
    } else {
        return false;
    }
    return true;
}

// Layers defaults, style chain and direct properties, later ones winning, and starts the paragraph
// in the builder. paraStyleId_ must already hold this paragraph's style, which is why paragraph()
// waits until the properties have been read.
void DocXReader::startParagraph(const ParaProps& direct) {
    ParaProps p = defPara_;
    p.merge(resolvePara(paraStyleId_));
    p.merge(direct);
    TParaInfo para;
    para.Alignment = p.align.value_or(rvaLeft);
    para.LeftIndent = units(p.left.value_or(0));
    para.RightIndent = units(p.right.value_or(0));
    para.FirstIndent = units(p.first.value_or(0));
    para.SpaceBefore = units(p.before.value_or(0));
    para.SpaceAfter = units(p.after.value_or(0));
    if (p.line) {
        // Under the automatic rule line counts 240ths of a single line: 240 gives 100 percent and
        // 360 gives 150. Under the other two rules it is a length in twips.
        const int rule = p.lineRule.value_or(0);
        if (rule == 0) {
            para.LineSpacingType = rvlsPercent;
            para.LineSpacing = std::clamp(*p.line * 100 / 240, 1, 10000);
        } else {
            para.LineSpacingType = rule == 2 ? rvlsLineHeightExact : rvlsLineHeightAtLeast;
            para.LineSpacing = units(std::max(0, *p.line));
        }
    }
    if (p.keepNext.value_or(false)) para.Options.Include(rvpaoKeepWithNext);
    if (p.keepLines.value_or(false)) para.Options.Include(rvpaoKeepLinesTogether);
    if (p.widow.value_or(false)) para.Options.Include(rvpaoWidowOrphanControl);
    if (p.back) para.Background.Color = *p.back;
    if (p.tabs) {
        para.Tabs = *p.tabs;
        // Stops are put in ascending order of position whatever order the file lists them in.
        std::sort(para.Tabs.begin(), para.Tabs.end(),
                  [](const TRVTabInfo& a, const TRVTabInfo& b) { return a.Position < b.Position; });
    }
    auto s = styles_.find(paraStyleId_);
    if (s != styles_.end()) {
        para.StyleTemplateId = b_.TemplateIdByName(s->second.name);
        const QString n = s->second.name.toLower();
        // Without an outline level of its own, a paragraph takes it from the style name: "heading
        // 2" gives level 2. The built-in names are recognised whatever their case.
        if (n.startsWith(u"heading ") && !p.outline) {
            bool ok = false;
            const int level = n.mid(8).toInt(&ok);
            if (ok && level >= 1 && level <= 9) para.OutlineLevel = level;
        }
    }
    // The file counts outline levels from 0 and the model from 1, so 0 becomes 1. A value outside
    // 0 to 8 sets no level, and since it counts as present it also holds back the level from the
    // style name.
    if (p.outline && *p.outline >= 0 && *p.outline <= 8) para.OutlineLevel = *p.outline + 1;
    int list = -1, start = 1;
    bool reset = false;
    const int level = p.ilvl.value_or(0);
    int listLevel = level;
    if (p.numId && *p.numId > 0) list = listFor(*p.numId, listLevel, reset, start);
    // The indents of the list level take over, and keeping the paragraph's own would indent the
    // text twice. This has to happen before ParaStyleNo looks up the style.
    if (list >= 0) para.FirstIndent = para.LeftIndent = 0;
    const int paraNo = b_.ParaStyleNo(para);
    // The break has to be in place before the paragraph that it precedes is started.
    if (p.pageBreak.value_or(false)) b_.AddPageBreak();
    if (list >= 0)
        b_.StartListParagraph(paraNo, list, std::clamp(level, 0, 8), start, reset);
    else
        b_.StartParagraph(paraNo);
}

void DocXReader::paragraph(QXmlStreamReader& x) {
    enter();
    paraStyleId_.clear();
    ParaProps direct;
    RunProps mark;
    bool started = false;
    while (x.readNextStartElement()) {
        // Starting is put off until the first child that is no property element, because style,
        // list and indents must be known by then. Properties that turn up after content no longer
        // have an effect and are skipped.
        if (x.name() == u"pPr" && !started) {
            readParaProps(x, direct, &mark);
            continue;
        }
        if (!started) {
            startParagraph(direct);
            started = true;
        }
        if (!inlineElement(x)) x.skipCurrentElement();
    }
    // A paragraph with no content still counts as a line of the text and has to be started.
    if (!started) startParagraph(direct);
    // The style is looked up again at the end, which works because a text box inside the paragraph
    // puts paraStyleId_ back when it is done.
    auto style = styles_.find(paraStyleId_);
    b_.EndParagraphOfLines(style != styles_.end() && RVIsCodeStyleName(style->second.name), true);
    leave();
}

void DocXReader::inlines(QXmlStreamReader& x) {
    enter();
    while (x.readNextStartElement())
        if (!inlineElement(x)) x.skipCurrentElement();
    leave();
}

// The inline counterpart of block(), with the same contract: true means consumed through the end,
// false means untouched. Hyperlinks and simple fields push their context, read their content and
// pop it again, so the stacks are as before on return.
bool DocXReader::inlineElement(QXmlStreamReader& x) {
    const QStringView n = x.name();
    if (n == u"r") {
        run(x);
    } else if (n == u"hyperlink") {
        QString target;
        const QString id = attr(x, QLatin1StringView("id")).toString();
        if (!id.isEmpty()) {
            // The address comes from an external relationship, the anchor is appended to it:
            // "page.htm" with anchor "s2" gives "page.htm#s2". With an anchor alone the target is
            // "#s2", a place in this document.
            auto r = rels_->find(id);
            if (r != rels_->end() && r->second.external) target = r->second.target;
        }
        const QString anchor = attr(x, QLatin1StringView("anchor")).toString();
        if (!anchor.isEmpty()) target += u'#' + anchor;
        const QString extras =
            TRVReadBuilder::LinkExtras(attr(x, QLatin1StringView("tgtFrame")).toString(),
                                       attr(x, QLatin1StringView("tooltip")).toString());
        links_.emplace_back(target, extras);
        inlines(x);
        links_.pop_back();
    } else if (n == u"fldSimple") {
        // Refusing the element makes the caller skip it together with its content, which keeps the
        // field stack bounded.
        if (fields_.size() >= 64) return false;
        FieldCtx f;
        f.instr = attr(x, QLatin1StringView("instr")).toString();
        // A simple field carries its whole instruction in an attribute, so it is parsed at once
        // and its content is the result from the start. For a label the item is inserted here, and
        // addText then drops the stored result.
        fieldInstruction(f);
        f.result = true;
        fields_.push_back(f);
        inlines(x);
        fields_.pop_back();
    } else if (n == u"bookmarkStart") {
        const QString name = attr(x, QLatin1StringView("name")).toString();
        if (name != u"_GoBack") b_.AddAnchor(name);
        x.skipCurrentElement();
    } else if (n == u"ins" || n == u"moveTo" || n == u"smartTag" || n == u"customXml" ||
               n == u"dir" || n == u"bdo") {
        inlines(x);
    } else if (n == u"sdt") {
        while (x.readNextStartElement()) {
            if (x.name() == u"sdtContent")
                inlines(x);
            else
                x.skipCurrentElement();
        }
    } else if (n == u"oMath" || n == u"oMathPara") {
        math(x);
    } else {
        return false;
    }
    return true;
}

void DocXReader::math(QXmlStreamReader& x) {
    // equations keep their text
    int depth = 1;
    // The text elements can sit at any depth, so the walk counts levels by hand, beginning inside
    // the equation element. readElementText consumes the end of the text element too, which is why
    // that branch leaves depth alone.
    while (depth > 0 && !x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (x.name() == u"t") {
                addText(x.readElementText(QXmlStreamReader::SkipChildElements));
                continue;
            }
            ++depth;
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
}

// Computes the text style for the next piece of text from four layers: defaults, paragraph style
// chain, run style and direct properties, the last two already merged in runProps_. What no layer
// sets gets the fallbacks below.
int DocXReader::currentTextStyle() {
    RunProps r = defRun_;
    auto ps = styles_.find(paraStyleId_);
    if (ps != styles_.end()) r.merge(resolveRun(paraStyleId_));
    r.merge(runProps_);
    TFontInfo f;
    f.FontName = r.font.value_or(QStringLiteral("Times New Roman"));
    // Sizes are half points on both sides, so the fallback 20 is 10 pt and the limits are 1 and
    // 1638 pt.
    f.SizeDouble = std::clamp(r.size.value_or(20), 2, 3276);
    f.Style.Set(fsBold, r.bold.value_or(false));
    f.Style.Set(fsItalic, r.italic.value_or(false));
    f.Style.Set(fsStrikeOut, r.strike.value_or(false));
    f.Style.Set(fsUnderline, r.underline.value_or(false));
    if (r.underline.value_or(false)) f.UnderlineType = r.underlineType.value_or(rvutNormal);
    f.Color = r.color.value_or(clWindowText);
    f.BackColor = r.back.value_or(clNone);
    f.SubSuperScriptType = r.script.value_or(rvsssNormal);
    if (r.hidden.value_or(false)) f.Options.Include(rvteoHidden);
    if (r.caps.value_or(false)) f.StyleEx.Include(rvfsAllCaps);
    return b_.TextStyleNo(f);
}

// The way that visible text takes into the document. Every open field is checked, not just the
// innermost: an instruction or a label further out hides the text of fields nested in it.
void DocXReader::addText(const QString& text) {
    if (text.isEmpty()) return;
    for (const FieldCtx& f : fields_)
        if (!f.result || f.field.IsLabel()) return;  // instructions, results labels replace
    const int style = currentTextStyle();
    QString target, extras;
    // The innermost hyperlink field with its target goes before any hyperlink element. The element
    // is used when there is no such field or its target is empty.
    for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
        if (it->field.Kind == TRVReadField::Hyperlink) {
            target = it->field.Target, extras = it->field.Extras;
            break;
        }
    if (target.isEmpty() && !links_.empty())
        target = links_.back().first, extras = links_.back().second;
    if (!target.isEmpty())
        b_.AddLinkText(text, style, target, extras);
    else
        b_.AddText(text, style);
}

// Parses a complete instruction. If it yields a label, the label item is inserted at the current
// place in the current text style; any other field only keeps its parsed form for addText.
void DocXReader::fieldInstruction(FieldCtx& f) {
    f.field = TRVReadField::Parse(f.instr);
    if (f.field.IsLabel()) b_.AddInline(f.field.MakeLabel(b_.Current(), currentTextStyle()));
}

// Reads a run. Its properties are collected first and apply to the content after them; they are
// cleared at both ends so that nothing leaks into the next run or into text outside runs.
void DocXReader::run(QXmlStreamReader& x) {
    enter();
    runProps_ = RunProps{};
    while (x.readNextStartElement()) {
        const QStringView n = x.name();
        if (n == u"rPr") {
            RunProps direct;
            QString rStyle;
            readRunProps(x, direct, &rStyle);
            // the run style comes first, direct properties over it
            runProps_ = resolveRun(rStyle);
            runProps_.merge(direct);
            continue;
        }
        if (n == u"t") {
            addText(x.readElementText(QXmlStreamReader::SkipChildElements));
            continue;
        }
        if (n == u"instrText") {
            const QString t = x.readElementText(QXmlStreamReader::SkipChildElements);
            // An instruction may be spread over several runs, so its pieces are joined. They
            // belong to the innermost field and only before its separator; the size test comes
            // before the append, so the last piece may go past the limit.
            if (!fields_.empty() && !fields_.back().result && fields_.back().instr.size() < 65536)
                fields_.back().instr += t;
            continue;
        }
        if (n == u"fldChar") {
            const QStringView type = attr(x, QLatin1StringView("fldCharType"));
            // A complex field runs begin, instruction, separate, result, end, often over several
            // runs. Begin opens a context, separate parses the instruction and switches to the
            // result, end closes it.
            if (type == u"begin") {
                if (fields_.size() < 64) fields_.emplace_back();
            } else if (type == u"separate") {
                if (!fields_.empty() && !fields_.back().result) {
                    FieldCtx& f = fields_.back();
                    // labels go where the field is, outside its own instruction
                    FieldCtx copy = f;
                    fields_.pop_back();
                    fieldInstruction(copy);
                    copy.result = true;
                    fields_.push_back(copy);
                }
            } else if (type == u"end") {
                if (!fields_.empty()) {
                    // A field without a separator has no stored result. Its instruction is parsed
                    // here, so that a label still appears.
                    if (!fields_.back().result) {
                        FieldCtx copy = fields_.back();
                        fields_.pop_back();
                        fieldInstruction(copy);
                    } else {
                        fields_.pop_back();
                    }
                }
            }
        } else if (n == u"tab" || n == u"ptab") {
            // A tab inside an instruction is part of the code and not of the visible text.
            if (fields_.empty() || fields_.back().result) b_.AddTab(currentTextStyle());
        } else if (n == u"br" || n == u"cr") {
            const QStringView type = attr(x, QLatin1StringView("type"));
            if (type == u"page") {
                // A page break ends the paragraph it stands in, since the builder takes it between
                // paragraphs. Column breaks are dropped, and the remaining kinds become line
                // breaks.
                b_.EndParagraph();
                b_.AddPageBreak();
            } else if (type != u"column") {
                b_.AddLineBreak();
            }
        } else if (n == u"sym") {
            bool ok = false;
            const uint code = attr(x, QLatin1StringView("char")).toUInt(&ok, 16);
            // The code is hexadecimal and has to fit one UTF-16 unit. "F0B7" passes through
            // bulletText and comes out as U+2022.
            if (ok && code > 0 && code < 0x10000)
                addText(bulletText(QString(QChar(char16_t(code)))));
        } else if (n == u"noBreakHyphen") {
            addText(QString(QChar(0x2011)));
        } else if (n == u"drawing" || n == u"pict" || n == u"object") {
            drawing(x, n != u"drawing");
            continue;
        } else if (n == u"AlternateContent") {
            // the first choice is read, the fallback skipped
            bool done = false;
            while (x.readNextStartElement()) {
                // Both branches describe the same shape, so reading a second one would insert it
                // twice. The flag takes whichever comes first, so a fallback is read when no
                // choice stands before it.
                if (!done && (x.name() == u"Choice" || x.name() == u"Fallback")) {
                    done = true;
                    while (x.readNextStartElement()) {
                        if (x.name() == u"drawing" || x.name() == u"pict")
                            drawing(x, x.name() == u"pict");
                        else
                            x.skipCurrentElement();
                    }
                } else {
                    x.skipCurrentElement();
                }
            }
            continue;
        } else if (n == u"footnoteReference" || n == u"endnoteReference") {
            const bool end = n == u"endnoteReference";
            const QString id = attr(x, QLatin1StringView("id")).toString();
            auto& notes = end ? endnotes_ : footnotes_;
            auto it = notes.find(id);
            // References inside notes are ignored. In the body the note's document is moved into
            // the new item and its map entry erased, so a second reference to the same id finds
            // nothing and adds no item.
            if (!inNote_ && it != notes.end() && it->second) {
                std::unique_ptr<TCustomRVNoteItemInfo> note;
                if (end)
                    note = std::make_unique<TRVEndnoteItemInfo>(&b_.Current());
                else
                    note = std::make_unique<TRVFootnoteItemInfo>(&b_.Current());
                note->TextStyleNo = currentTextStyle();
                note->Document = std::move(it->second);
                // The address stays valid when the unique_ptr is moved into the builder below, as
                // the item itself does not move.
                note->Document->OwnerItem = note.get();
                notes.erase(it);
                b_.AddInline(std::move(note));
            }
        } else if (n == u"footnoteRef" || n == u"endnoteRef") {
            if (inNote_) {
                auto ref = std::make_unique<TRVNoteReferenceItemInfo>(&b_.Current());
                ref->TextStyleNo = currentTextStyle();
                b_.AddInline(std::move(ref));
            }
        }
        x.skipCurrentElement();
    }
    runProps_ = RunProps{};
    leave();
}

// Pictures (DrawingML and VML) and text boxes, wherever they sit inside the element.
void DocXReader::drawing(QXmlStreamReader& x, bool vml) {
    enter();
    qint64 cx = 0, cy = 0;
    QString alt, embed, linkId;
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (t != QXmlStreamReader::StartElement) continue;
        const QStringView n = x.name();
        if (n == u"extent") {
            cx = attr(x, QLatin1StringView("cx")).toLongLong();
            cy = attr(x, QLatin1StringView("cy")).toLongLong();
        } else if (n == u"docPr") {
            alt = attr(x, QLatin1StringView("descr")).toString();
            if (alt.isEmpty()) alt = attr(x, QLatin1StringView("title")).toString();
        } else if (n == u"hlinkClick") {
            linkId = attr(x, QLatin1StringView("id")).toString();
        } else if (n == u"blip" || n == u"imagedata") {
            QString id = attr(x, QLatin1StringView("embed")).toString();
            if (id.isEmpty()) id = attr(x, QLatin1StringView("id")).toString();
            // The first picture reference wins; one element yields at most one picture.
            if (embed.isEmpty()) embed = id;
            if (vml && alt.isEmpty()) alt = attr(x, QLatin1StringView("title")).toString();
        } else if (n == u"shape" && vml) {
            // "width:72pt;height:36pt"
            const QString style = attr(x, QLatin1StringView("style")).toString();
            for (const QString& part : style.split(u';')) {
                const QString key = part.section(u':', 0, 0).trimmed();
                QString value = part.section(u':', 1).trimmed();
                if (!value.endsWith(u"pt")) continue;
                value.chop(2);
                // A point is 12700 EMU, so "72pt" gives 914400, the same measure that DrawingML
                // uses. Lengths in other units are passed over, and the picture keeps its natural
                // size in that direction.
                const qint64 emus = qint64(value.toDouble() * 12700);
                if (key == u"width") cx = emus;
                if (key == u"height") cy = emus;
            }
        } else if (n == u"txbxContent") {
            // Where a text box cannot be placed, its content is skipped whole.
            if (b_.CanNest() && !inNote_) {
                auto box = std::make_unique<TRVTextBoxItemInfo>(&b_.Current());
                box->TextStyleNo = currentTextStyle();
                // The box's paragraphs and runs overwrite both members. Without the restore, the
                // rest of the surrounding paragraph would continue in the style of the box's last
                // paragraph.
                const QString savedPara = paraStyleId_;
                const RunProps savedRun = runProps_;
                b_.EnterDocument(*box->Document);
                blocks(x);
                b_.LeaveDocument();
                paraStyleId_ = savedPara;
                runProps_ = savedRun;
                b_.AddInline(std::move(box));
            } else {
                x.skipCurrentElement();
            }
            // The content element has been consumed through its end, so depth must not grow for
            // it.
            continue;
        }
        ++depth;
        // Beyond the limit the element is skipped with its end tag, so the level just counted is
        // taken back.
        if (depth > MaxXmlDepth) {
            x.skipCurrentElement();
            --depth;
        }
    }
    leave();
    // A shape without a picture ends here; its text boxes are already in the document.
    if (embed.isEmpty()) return;
    auto r = rels_->find(embed);
    if (r == rels_->end() || r->second.target.isEmpty()) return;
    QByteArray data;
    if (!r->second.external) data = part(r->second.target, false);
    // a remote picture is never fetched
    if (data.isEmpty()) return;
    // The format is told from the bytes, not from the part's name.
    graphics::PictureFormat f = graphics::DetectFormat(data);
    if (f == graphics::PictureFormat::Unknown) return;
    // These formats are turned into PNG, and the result is tested again because a failed
    // conversion must not reach the graphic loader.
    if (f == graphics::PictureFormat::Tiff || f == graphics::PictureFormat::Webp ||
        f == graphics::PictureFormat::Svg) {
        data = graphics::Convert(data, graphics::PictureFormat::Png);
        if (graphics::DetectFormat(data) != graphics::PictureFormat::Png) return;
    }
    TRVGraphic g = TRVGraphicObject::FromData(data);
    if (!g) return;
    QString target;
    if (!linkId.isEmpty()) {
        auto l = rels_->find(linkId);
        if (l != rels_->end() && l->second.external &&
            TRVReadBuilder::IsSafeLinkTarget(l->second.target))
            target = l->second.target;
    }
    // The picture's own link goes first; otherwise it takes that of the enclosing hyperlink
    // element. Either target has to pass the builder's test, and without one the picture is added
    // unlinked.
    if (target.isEmpty() && !links_.empty() &&
        TRVReadBuilder::IsSafeLinkTarget(links_.back().first))
        target = links_.back().first;
    const TRVStyle& st = b_.Style();
    int w = cx > 0 ? emu(cx) : 0, h = cy > 0 ? emu(cy) : 0;
    const int nw = RVConvertLength(g->Width(), rvstuPixels, st.Units);
    const int nh = RVConvertLength(g->Height(), rvstuPixels, st.Units);
    // A size within one unit of the natural one differs by rounding only. Zeros then mean no
    // explicit size, so the picture is not pinned to a stretch it does not have.
    if (std::abs(w - nw) <= 1 && std::abs(h - nh) <= 1) w = h = 0;
    b_.AddPicture(g, alt, QString(), QString(), target, QString(), w, h);
}

// Reads rows and cells into a table builder. Where no further nesting is possible tb stays null,
// and the cells are still walked: their blocks then go straight into the surrounding document, so
// the text is kept without the table.
void DocXReader::table(QXmlStreamReader& x) {
    enter();
    const bool nest = b_.CanNest();
    std::unique_ptr<TRVTableBuilder> tb;
    if (nest) {
        b_.EndParagraph();
        tb = std::make_unique<TRVTableBuilder>(b_.Current());
    }
    std::vector<int> grid;
    while (x.readNextStartElement()) {
        if (x.name() == u"tblGrid") {
            while (x.readNextStartElement()) {
                if (x.name() == u"gridCol" && grid.size() < size_t(RVReadMaxTableColumns))
                    grid.push_back(intAttr(x, QLatin1StringView("w")).value_or(0));
                x.skipCurrentElement();
            }
            continue;
        }
        if (x.name() != u"tr") {
            x.skipCurrentElement();
            continue;
        }
        if (tb) tb->AddRow();
        while (x.readNextStartElement()) {
            if (x.name() != u"tc") {
                if (x.name() == u"sdt" || x.name() == u"customXml") {
                    // a control around cells: its cells are read as they stand
                    x.skipCurrentElement();
                } else {
                    x.skipCurrentElement();
                }
                continue;
            }
            int span = 1, width = 0;
            bool vContinue = false;
            TColor fill = clNone;
            TRVCellVAlign valign = rvcVDefault;
            std::unique_ptr<TRVTableCellData> cell;
            bool entered = false;
            // Opens the cell's document at its first block, or after the loop for a cell without
            // any. A second call does nothing, and without a table builder no document is entered,
            // which is why LeaveDocument is called only when tb is set.
            auto begin = [&] {
                if (entered || !tb) return;
                entered = true;
                cell = std::make_unique<TRVTableCellData>(&tb->Table());
                b_.EnterDocument(*cell);
            };
            while (x.readNextStartElement()) {
                if (x.name() == u"tcPr") {
                    while (x.readNextStartElement()) {
                        const QStringView n = x.name();
                        if (n == u"gridSpan") {
                            span = std::clamp(intAttr(x, QLatin1StringView("val")).value_or(1), 1,
                                              RVReadMaxTableColumns);
                        } else if (n == u"vMerge") {
                            // A vMerge without a value continues the cell above; only "restart"
                            // begins a new merged cell.
                            vContinue = attr(x, QLatin1StringView("val")) != u"restart";
                        } else if (n == u"shd") {
                            if (auto c = hexColor(attr(x, QLatin1StringView("fill")))) fill = *c;
                        } else if (n == u"tcW") {
                            const QStringView type = attr(x, QLatin1StringView("type"));
                            const int w = intAttr(x, QLatin1StringView("w")).value_or(0);
                            // Twips are converted to the document's units. Percent widths are in
                            // fiftieths and stored negative: 2500 gives -50 for half the table
                            // width. Other types give 0, no preferred width.
                            width = type == u"dxa" ? units(w) : type == u"pct" ? -(w / 50) : 0;
                        } else if (n == u"vAlign") {
                            const QStringView v = attr(x, QLatin1StringView("val"));
                            valign = v == u"center"   ? rvcMiddle
                                     : v == u"bottom" ? rvcBottom
                                                      : rvcTop;
                        }
                        x.skipCurrentElement();
                    }
                    continue;
                }
                begin();
                if (!block(x)) x.skipCurrentElement();
            }
            if (!tb) continue;
            begin();
            b_.LeaveDocument();
            // The document has to be left before the cell is dropped or handed over. If there is
            // no cell above to extend, ContinueAbove answers false and the cell is placed as an
            // ordinary one.
            if (vContinue && tb->ContinueAbove(span)) continue;  // its text is the first cell's
            TRVTableCellData& placed = tb->AddCell(span, 1, std::move(cell));
            placed.BestWidth = std::clamp(width, -100, INT_MAX);
            placed.Color = fill;
            placed.VAlign = valign;
        }
    }
    leave();
    if (!tb) return;
    // Finish may give no table, and then nothing is added.
    if (std::unique_ptr<TRVTableItemInfo> t = tb->Finish()) b_.AddBlock(std::move(t), 0);
}

// The order matters: relationships name the parts, styles and numbering must exist before any
// paragraph is read, and notes must wait in their maps before the body refers to them. Only the
// main part is required; without the others the text comes in with less formatting.
void DocXReader::Run() {
    // the main part from the package relationships
    docPart_ = QStringLiteral("word/document.xml");
    // The usual name is the default. An internal relationship replaces it if its target ends in
    // ".xml" and contains "document"; with several, the last by id wins.
    for (const auto& [id, rel] : readRels(QString()))
        if (!rel.external && rel.target.endsWith(u".xml") && rel.target.contains(u"document"))
            docPart_ = rel.target;
    docRels_ = readRels(docPart_);
    QString stylesPart, numberingPart, footnotesPart, endnotesPart;
    for (const auto& [id, rel] : docRels_) {
        if (rel.external) continue;
        // The supporting parts are recognised by file name in any case and folder, not by
        // relationship type.
        const QString file = rel.target.section(u'/', -1).toLower();
        if (file == u"styles.xml") stylesPart = rel.target;
        if (file == u"numbering.xml") numberingPart = rel.target;
        if (file == u"footnotes.xml") footnotesPart = rel.target;
        if (file == u"endnotes.xml") endnotesPart = rel.target;
    }
    if (!stylesPart.isEmpty()) readStyles(stylesPart);
    if (!numberingPart.isEmpty()) readNumbering(numberingPart);
    readNotes(footnotesPart, false);
    readNotes(endnotesPart, true);
    const QByteArray body = part(docPart_, true);
    QXmlStreamReader x;
    open(x, body, docPart_);
    while (x.readNextStartElement()) {
        if (x.name() == u"body")
            blocks(x);
        else
            x.skipCurrentElement();
    }
    // A body that simply breaks off counts as read, and what came before the break is kept. For
    // other XML errors the builder is finished first, so the text read so far is left in order
    // before the failure is reported.
    if (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        b_.Finish();
        throw DocXError{
            QStringLiteral("The document part is not well-formed XML: %1").arg(x.errorString())};
    }
    b_.Finish();
}

}  // namespace

// Checks the target and the file size before opening the package, then turns both kinds of
// exception into false with a reason. On failure the target may already hold part of the document.
bool RVLoadDocXFromFile(TCustomRVData& target, const QString& fileName, QString& error,
                        const TRVDocXReaderProperties& props) {
    if (!TRVReadBuilder::CheckInput(target, QFileInfo(fileName).size(), RVReadMaxFileSize,
                                    QStringLiteral("DOCX"), error))
        return false;
    try {
        // A part stops inflating at the size the reader accepts, long before the package's total.
        zip::Archive zip(fileName,
                         zip::Limits{MaxPackageEntries, MaxPackageBytes, RVReadMaxFileSize});
        DocXReader reader(target, zip, props);
        reader.Run();
        return true;
    } catch (const zip::ZipError& e) {
        error = QString::fromUtf8(e.what());
    } catch (const DocXError& e) {
        error = e.text;
    }
    return false;
}

bool RVLoadDocXFromBytes(TCustomRVData& target, const QByteArray& docx, QString& error,
                         const TRVDocXReaderProperties& props) {
    if (!TRVReadBuilder::CheckInput(target, docx.size(), RVReadMaxFileSize, QStringLiteral("DOCX"),
                                    error))
        return false;
    // The archive is opened by file name, so the bytes go through a temporary file, which is
    // removed when this function returns.
    QTemporaryFile file;
    // The flush is needed because the file is opened a second time by name; bytes still in this
    // object's buffer would be missing there.
    if (!file.open() || file.write(docx) != docx.size() || !file.flush()) {
        error = QStringLiteral("Cannot keep the DOCX document in a temporary file");
        return false;
    }
    const bool read = RVLoadDocXFromFile(target, file.fileName(), error, props);
    // The reason names the document, not the temporary file holding it.
    error.replace(u'"' + file.fileName() + u'"', QStringLiteral("The DOCX document"));
    return read;
}

}  // namespace fxn
