/*
 * Turns a document into Markdown text by walking its paragraphs, collecting formatted pieces in a
 * pending string and then wrapping, prefixing and writing them. Tables and notes are rendered by
 * calling the same entry point again on their sub-documents, and the one saving data object passed
 * through these calls carries numbering, note references and the single-line mode. Escaping
 * happens as a piece is appended, space handling and line splitting when a section is written, so
 * the steps depend on that order. Code paragraphs bypass these steps and go straight to the
 * output.
 */
#include "richtext/RVMarkdown.h"
#include "platform/files/SaveFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#include "richtext/RVCode.h"
#include "richtext/RVHTMLItems.h"
#include "richtext/RVHTMLText.h"
#include "richtext/RVNumbering.h"
#include "richtext/RVSafeText.h"
#include "richtext/RVSymbolFonts.h"
#include "richtext/RVTable.h"

namespace fxn {

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString NBSP = QStringLiteral("&nbsp;");
const QString HAIR = QStringLiteral("&#8202;");
// Stands for a space that must not become a break point or an entity. ExtractFirstLine and
// EncodeLineBeforeSplitting look only at real spaces, and EncodeLineBeforeSaving turns this
// character back into a space once the line is cut.
constexpr char16_t PROTECTED = 1;

// The order matters: AppendString compares classes with >=, which needs Whitespace < Punctuation <
// Other.
enum CharClass { Whitespace, Punctuation, Other };

bool isMdWhitespace(char32_t c) {
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

CharClass classOf(char32_t c) {
    if (isMdWhitespace(c)) return Whitespace;
    if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
        (c >= 123 && c <= 126))
        return Punctuation;
    switch (QChar::category(c)) {
        case QChar::Punctuation_Connector:
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_Other:
        case QChar::Punctuation_Open:
            return Punctuation;
        default:
            return Other;
    }
}

CharClass lastClass(const QString& s) {
    // The edge of the text counts as whitespace, as it does in Markdown's rules for emphasis
    // markers. A surrogate pair is joined first, so that a character outside the BMP is classed
    // whole.
    if (s.isEmpty()) return Whitespace;
    const qsizetype n = s.size();
    if (n >= 2 && s[n - 1].isLowSurrogate() && s[n - 2].isHighSurrogate())
        return classOf(QChar::surrogateToUcs4(s[n - 2], s[n - 1]));
    return classOf(s[n - 1].unicode());
}

CharClass firstClass(const QString& s) {
    if (s.isEmpty()) return Whitespace;
    if (s.size() >= 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate())
        return classOf(QChar::surrogateToUcs4(s[0], s[1]));
    return classOf(s[0].unicode());
}

bool isSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == 9 || u == 11 || u == 12 || u == 32;
}

QString markers(int bits) {
    return QString((bits & 1) ? "**" : "") + QString((bits & 2) ? "*" : "");
}

bool isNumbered(const TRVListLevel& l) {
    return l.ListType >= rvlstDecimal && l.ListType <= rvlstImageListCounter;
}

const TRVListLevel& levelAt(const TRVListInfo& list, int n) {
    return list.Levels[size_t(std::clamp<int>(n, 0, int(list.Levels.size()) - 1))];
}

QString templateName(const TRVStyle& st, int id) {
    const TRVStyleTemplate* t = id > 0 || id == 0 ? st.Templates().FindById(id) : nullptr;
    return t ? t->Name : QString();
}

// Text order with punctuation before digits before everything else, letters without case.
bool referenceLess(const QString& a, const QString& b) {
    // "[^1]:" sorts before "[^10]:" because ']' ranks below the digit '0', and "[^10]:" before
    // "[^2]:" because digits are compared one by one and not as numbers.
    auto key = [](QChar c) {
        const int k = c.isPunct() || c.isSymbol() || c.isSpace() ? 0 : c.isDigit() ? 1 : 2;
        return std::pair<int, char32_t>(k, c.toCaseFolded().unicode());
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto ka = key(a[i]), kb = key(b[i]);
        if (ka != kb) return ka < kb;
    }
    return a.size() < b.size();
}

// The list that the output is currently inside; list is -1 when none is open. It outlives a
// paragraph, so that the next one can continue the list, fill in levels or decide on a blank line.
struct ListState {
    int list = -1;
    int level = 0;
    // Flips when one list directly follows another: Markdown would join two neighbouring lists
    // with the same marker, so "*" changes to "-" and "1." to "1)".
    bool toggle = true;
    int itemLeft = 0;       // the open item's text indent, in style units
    int contentColumn = 0;  // the column its text starts at
};

class Walker {
public:
    Walker(TCustomRVData& d, QString& out, TRVMarkdownSavingData& sd)
        : d_(d), out_(out), sd_(sd), st_(*d.GetRVStyle()) {
        templates_ = d.GetRootProperties() && d.GetRootProperties()->UseStyleTemplates &&
                     st_.Templates().Count() > 0;
    }
    void Walk();

private:
    // Paragraph state.
    struct Para {
        // Formatted text not yet written; while linkHeld is true it is the label of the link to
        // target.
        QString pending;
        // Emphasis now open in pending: bit 1 for bold, bit 2 for italic.
        int open = 0;
        bool linkHeld = false;
        QString target, title;
        QString prefix;
        // firstLine lasts until the first line break in the paragraph and decides where the list
        // marker goes; sectionStart is set again after each break and cleared by the first write;
        // lineStart asks for escaping of characters that are special at a line's start.
        bool firstLine = true, sectionStart = true, lineStart = true;
        bool quote = false;
        // Characters already written on the current output line, for the wrapping of the parts
        // that follow.
        int column = 0;
        int longest = 1;
        int outline = 0;
        bool hasMarker = false;
    };

    int paragraph(int first);
    int codeParagraph(int first);
    void writeSection(Para& p, const QString& text, bool nonSpaceFollows, bool sectionEnd);
    bool closeLink(Para& p);
    void link(Para& p, int itemNo);
    QString listPrefix(int itemNo, bool quote);
    int emphasis(int itemNo, bool quote, int outline) const;
    QString itemText(int itemNo, bool& encode);
    bool isQuote(int paraNo) const;
    const TParaInfo& para(int n) const {
        static const TParaInfo none;
        return n >= 0 && n < int(st_.ParaStyles.size()) ? st_.ParaStyles[size_t(n)] : none;
    }

    TCustomRVData& d_;
    QString& out_;
    TRVMarkdownSavingData& sd_;
    const TRVStyle& st_;
    bool templates_ = false;
    ListState list_;
};

bool Walker::isQuote(int paraNo) const {
    if (!templates_ || sd_.SingleLine) return false;
    return TRVMarkdownSavingData::IsBlockQuoteStyleTemplate(
        templateName(st_, para(paraNo).StyleTemplateId));
}

void Walker::Walk() {
    const int n = d_.ItemCount();
    // Only the root document reports (a paragraph's items at a time); cells and notes are part
    // of its items.
    const bool root = sd_.Level == 0 && !sd_.SingleLine && !d_.GetParentData();
    TRVSaveProgress progress(root ? d_.GetRootEvents() : nullptr, rvloMarkdownWrite, n - 1);
    bool first = true;
    int i = 0;
    for (; i < n; progress.Step(i)) {
        TCustomRVItemInfo* item = d_.GetItem(i);
        if (!item->IsParaStart() && i > 0) {
            ++i;
            continue;
        }
        if (d_.IsHiddenItem(i) && !sd_.SaveHiddenText) {
            i = d_.GetLastParaItem(i) + 1;
            continue;
        }
        // Paragraphs are parted by a blank line, but not while a list is open, as that would make
        // the list loose. listPrefix writes the blank line when the list ends.
        if (!first && list_.list < 0) out_ += CRLF;
        first = false;
        i = paragraph(i);
    }
    // Sub-documents share sd, so their references have gathered here too and are written once,
    // after the outermost document.
    if (sd_.Level == 0 && !sd_.SingleLine && !sd_.References.isEmpty()) {
        QStringList refs = sd_.References;
        std::stable_sort(refs.begin(), refs.end(), referenceLess);
        for (const QString& r : refs) out_ += CRLF + r + CRLF;
    }
}

// Returns the marker with its indent but without the following space, or an empty string for a
// paragraph outside lists, which also closes an open list. It writes directly to out_, so it must
// run before any text of the paragraph is written.
QString Walker::listPrefix(int itemNo, bool quote) {
    auto* m = dynamic_cast<TRVMarkerItemInfo*>(d_.GetItem(itemNo));
    const TRVListLevel* lv = m && m->StyleNo == rvsListMarker ? RVMarkerLevel(st_, *m) : nullptr;
    if (!lv) {
        if (list_.list >= 0) out_ += CRLF;
        list_ = ListState{};
        return {};
    }
    const TRVListInfo& list = st_.ListStyles[size_t(m->ListNo)];
    const bool same = list_.list == m->ListNo;
    if (list_.list >= 0 && !same) list_.toggle = !list_.toggle;
    auto indent = [&](int level) {
        int w = 0;
        // Nested items must be indented to the text of their parent: 3 columns under "1.", 2 under
        // "*". Level 2 below a numbered and a bulleted level gets 5 spaces.
        for (int k = 0; k < level; ++k) w += isNumbered(levelAt(list, k)) ? 3 : 2;
        return QString(w, u' ');
    };
    auto marker = [&](int level) {
        if (isNumbered(levelAt(list, level))) return QString(list_.toggle ? "1." : "1)");
        return QString(list_.toggle ? "*" : "-");
    };
    const bool libq = sd_.Has(rvmdsoListInBlockQuote);
    // An indent deeper than the parent allows may be read as code or plain text, so skipped levels
    // are filled. Going from level 0 to level 2 of the same list, L = 0 is passed over and L = 1
    // gets a placeholder item with &nbsp; as its text. A new list at level 2 gets placeholders for
    // both 0 and 1.
    for (int L = 0; L < m->Level; ++L) {
        if (same && L <= list_.level) continue;
        QString line;
        if (quote && libq) line += QStringLiteral("> ");
        line += indent(L) + marker(L) + u' ';
        if (quote && !libq) line += QStringLiteral("> ");
        out_ += line + NBSP + CRLF;
    }
    const QString prefix = indent(m->Level) + marker(m->Level);
    list_.list = m->ListNo;
    list_.level = m->Level;
    list_.itemLeft = lv->LeftIndent;
    // The column after the marker and its space; codeParagraph indents a following block to it to
    // keep it inside the item.
    list_.contentColumn = int(prefix.size()) + 1;
    return prefix;
}

// Returns bit 1 for bold and bit 2 for italic. With templates, the font is compared with the
// template that the surrounding text has by itself, and just the difference is marked: under a
// bold "heading 1", bold text gives 0 and bold italic text gives 2. Without templates, headings
// get no emphasis at all.
int Walker::emphasis(int itemNo, bool quote, int outline) const {
    TCustomRVItemInfo* item = d_.GetItem(itemNo);
    int s = item->StyleNo >= 0 ? d_.GetActualTextStyle(*item) : item->GetAssociatedTextStyleNo();
    if (s < 0 || s >= int(st_.TextStyles.size())) return 0;
    const TFontInfo& f = st_.TextStyles[size_t(s)];
    const bool bold = f.Style.Has(fsBold), italic = f.Style.Has(fsItalic);
    const bool heading = outline >= 1 && outline <= 6;
    if (!templates_) return heading ? 0 : (bold ? 1 : 0) | (italic ? 2 : 0);
    const QString own = templateName(st_, f.StyleTemplateId);
    if (TRVMarkdownSavingData::IsEmphasisStyleTemplate(own)) return 2;
    if (TRVMarkdownSavingData::IsStrongStyleTemplate(own)) return 1;
    if (!bold && !italic) return 0;
    const auto& ts = st_.Templates();
    const TRVStyleTemplate* ref = nullptr;
    if (quote)
        ref = ts.FindById(para(item->ParaNo).StyleTemplateId);
    else if (heading)
        ref = ts.FindByName(QStringLiteral("heading %1").arg(outline));
    else
        ref = ts.FindByName(QStringLiteral("Normal"));
    if (!ref) ref = ts.NormalStyleTemplate();
    // Link text is compared with the Hyperlink template, if there is one, whatever the paragraph
    // is.
    if (f.Jump && ts.FindByName(QStringLiteral("Hyperlink")))
        ref = ts.FindByName(QStringLiteral("Hyperlink"));
    TCustomRVFontInfo eff;
    TRVFontInfoProperties defined;
    if (ref) ts.GetEffectiveText(*ref, eff, defined);
    const bool refBold = ref && eff.Style.Has(fsBold), refItalic = ref && eff.Style.Has(fsItalic);
    return (bold && !refBold ? 1 : 0) | (italic && !refItalic ? 2 : 0);
}

// ---- tables and notes ----

QString subDocument(TCustomRVData& d, TRVMarkdownSavingData& sd) {
    QString t;
    RVDoSaveMarkdownToStream(d, t, sd);
    return t;
}

// Restores the mode that a table or note changes, on every return path. NoteIndex, imgSaveNo and
// References are not among its fields, because what a sub-document adds there has to last.
struct LevelGuard {
    TRVMarkdownSavingData& sd;
    int level;
    bool single;
    QString ref;
    explicit LevelGuard(TRVMarkdownSavingData& s)
        : sd(s), level(s.Level), single(s.SingleLine), ref(s.CurNoteRefStr) {}
    ~LevelGuard() {
        sd.Level = level;
        sd.SingleLine = single;
        sd.CurNoteRefStr = ref;
    }
};

QString tableMarkdown(TRVTableItemInfo& t, TRVMarkdownSavingData& sd) {
    LevelGuard guard(sd);
    ++sd.Level;
    const int rows = t.RowCount(), cols = t.ColCount();
    if (rows == 0 || cols == 0) return {};
    if (guard.single) {
        // Everything stays on one line: the cells' text in row order.
        QStringList parts;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if (TRVTableCellData* cell = t.Cell(r, c)) {
                    const QString s = subDocument(*cell, sd);
                    if (!s.isEmpty()) parts << s;
                }
        return parts.join(u' ');
    }
    QString out;
    // Without the table extension each cell becomes a block of its own. SingleLine is still false
    // here, so the cells keep their paragraphs and lists; setting it earlier would flatten them.
    if (!sd.Extensions.Has(rvmdeTables)) {
        QStringList parts;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if (TRVTableCellData* cell = t.Cell(r, c)) parts << subDocument(*cell, sd);
        return TRVMarkdownSavingData::ChangeSpaces(parts.join(CRLF));
    }
    sd.SingleLine = true;
    const bool atlassian = sd.TableSyntax == rvmdtsAtlassian;
    for (int r = 0; r < rows; ++r) {
        const QString sep =
            atlassian && r < t.HeadingRowCount ? QStringLiteral("||") : QStringLiteral("|");
        out += sep;
        for (int c = 0; c < cols; ++c) {
            out += u' ';
            // A null cell still gets its spaces and separator, so that each row has cols columns.
            if (TRVTableCellData* cell = t.Cell(r, c)) out += subDocument(*cell, sd);
            out += u' ' + sep;
        }
        out += CRLF;
        // The delimiter row must follow the first row for the table to be recognised, even when
        // HeadingRowCount is 0.
        if (r == 0 && !atlassian) {
            out += u'|';
            for (int c = 0; c < cols; ++c) {
                // A column has one alignment in Markdown, so its cells are merged by the first
                // paragraph of each: one left, justified or distributed cell makes it "---",
                // otherwise the last non-empty cell decides. Cells aligned right, then centre,
                // give ":---:".
                bool anyLeft = false, any = false;
                TRVAlignment last = rvaLeft;
                for (int k = 0; k < rows; ++k) {
                    TRVTableCellData* cell = t.Cell(k, c);
                    if (!cell || cell->ItemCount() == 0) continue;
                    const TRVStyle* cs = cell->GetRVStyle();
                    const int p = cell->GetItem(0)->ParaNo;
                    const TRVAlignment a = cs && p >= 0 && p < int(cs->ParaStyles.size())
                                               ? cs->ParaStyles[size_t(p)].Alignment
                                               : rvaLeft;
                    any = true;
                    last = a;
                    if (a == rvaLeft || a == rvaJustify || a == rvaDistribute) anyLeft = true;
                }
                QString delim = QStringLiteral("---");
                if (any && !anyLeft) {
                    if (last == rvaRight) delim = QStringLiteral("---:");
                    if (last == rvaCenter) delim = QStringLiteral(":---:");
                }
                out += u' ' + delim + QStringLiteral(" |");
            }
            out += CRLF;
        }
    }
    // The rows pass through writeSection as part of a paragraph. Protecting their spaces keeps it
    // from wrapping a row or turning the double space of an empty cell into &nbsp;.
    return TRVMarkdownSavingData::ChangeSpaces(out);
}

QString noteMarkdown(TCustomRVNoteItemInfo& n, TRVMarkdownSavingData& sd) {
    if (sd.SingleLine) return {};
    LevelGuard guard(sd);
    sd.SingleLine = true;
    ++sd.Level;
    TRVNoteType type = rvntFootnote;
    switch (n.StyleNo) {
        case rvsEndnote:
            type = rvntEndnote;
            break;
        case rvsSidenote:
            type = rvntSidenote;
            break;
        case rvsTextBox:
            type = rvntTextBox;
            break;
        default:
            break;
    }
    // A text box takes a number only if it is going to be written as a footnote; the other types
    // take one in either form.
    const bool numbered = type != rvntTextBox || (sd.NotesAsReferences.Has(rvntTextBox) &&
                                                  sd.Extensions.Has(rvmdeFootnotes));
    // Set before the sub-document is rendered, because a note reference item inside the note
    // prints this string.
    sd.CurNoteRefStr = numbered ? QString::number(sd.NoteIndex) : QString();
    const QString text = n.Document ? subDocument(*n.Document, sd) : QString();
    QString result;
    if (sd.Extensions.Has(rvmdeFootnotes) && sd.NotesAsReferences.Has(type)) {
        sd.References << QStringLiteral("[^") + sd.CurNoteRefStr + QStringLiteral("]:") + text;
        result = QStringLiteral("[^") + sd.CurNoteRefStr + u']';
    } else {
        result = QStringLiteral("\\[") + text + QStringLiteral("\\]");
    }
    // Raised after the text is rendered; notes nested in it return early, so the number used above
    // is still the note's own.
    if (numbered) ++sd.NoteIndex;
    return result;
}

QString pictureMarkdown(TCustomRVData& d, int itemNo, TRVMarkdownSavingData& sd) {
    auto& g = static_cast<TRVGraphicItemInfo&>(*d.GetItem(itemNo));
    QString loc;
    if (sd.Has(rvmdsoUseItemImageFileNames) && !g.ImageFileName.isEmpty()) {
        loc = g.ImageFileName;
        // Names below the output folder become relative: with Path "/docs/", "/docs/img/a.png"
        // gives "img/a.png". A name with a '?' is left whole.
        if (!loc.contains(u'?') && !sd.Path.isEmpty() && loc.startsWith(sd.Path))
            loc = loc.mid(sd.Path.size());
    } else {
        // The image saver works on its own set of settings. The file counter is handed over before
        // the call and taken back after it, so that numbering goes on from picture to picture.
        sd.Images.Path = sd.Path;
        sd.Images.imgSavePrefix = sd.imgSavePrefix;
        sd.Images.ImgSaveNo = sd.imgSaveNo;
        sd.Images.SaveOptions = TRVSaveOptions();
        if (sd.Has(rvmdsoOverrideImages)) sd.Images.SaveOptions.Include(rvsoOverrideImages);
        loc = RVSaveSharedImage(sd.Images, g.Image, clWhite);
        sd.imgSaveNo = sd.Images.ImgSaveNo;
    }
    // Backslashes become slashes, except in network paths and those with a drive letter.
    if (!loc.startsWith(QLatin1String("\\\\")) && !(loc.size() > 1 && loc[1] == u':'))
        loc.replace(u'\\', u'/');
    return TRVMarkdownSavingData::GetImageStr(loc, g.Alt, g.Hint);
}

// ---- paragraphs ----

void Walker::writeSection(Para& p, const QString& input, bool nonSpaceFollows, bool sectionEnd) {
    // Writes one section, the stretch between two line breaks, or a part of it when a link divides
    // it. The loop cuts off one output line at a time; head holds the start of the next line when
    // its first character was taken out for encoding, and from is the read position in text.
    // sectionEnd closes the line, while an open one is continued by the next call through column.
    const bool hasPrefix = !p.prefix.isEmpty();
    const bool compact = sd_.Has(rvmdsoCompact);
    const bool libq = sd_.Has(rvmdsoListInBlockQuote);
    const QString text = TRVMarkdownSavingData::EncodeLineBeforeSplitting(input, nonSpaceFollows);
    QString head;
    qsizetype from = 0;
    bool first = true;
    do {
        const bool markerHere = first && hasPrefix && p.firstLine && p.sectionStart;
        // Later lines are aligned under the item's text. Compact output leaves this out, since
        // Markdown accepts unindented continuation lines in a paragraph.
        const bool indentHere =
            hasPrefix && !compact && ((first && !p.firstLine && p.sectionStart) || !first);
        const bool quoteHere = p.quote && ((first && p.sectionStart && (p.firstLine || !compact)) ||
                                           (!first && !compact));
        // The width lost to the marker, the quote sign and the text already on the line, which
        // ExtractFirstLine takes off LineWidth.
        const int indent = (markerHere || indentHere ? int(p.prefix.size()) : 0) +
                           (quoteHere ? 2 : 0) + (first ? p.column : 0);
        QString line;
        sd_.ExtractFirstLine(text, from, head, line, indent, p.outline, p.hasMarker);
        const bool more = !head.isEmpty() || from < text.size();
        const bool eol = more || sectionEnd;
        // An empty part is written only on an untouched line, where it becomes &nbsp;. After other
        // text, at most the line end is missing.
        if (!line.isEmpty() || (first ? p.column : 0) == 0) {
            // Wrapped lines, and an empty first one, get their start encoded here; a first line
            // with text is left as AppendString made it.
            line = sd_.EncodeLineBeforeSaving(line, p.outline, p.hasMarker,
                                              !(first && !line.isEmpty()), first && p.sectionStart,
                                              sectionEnd && !more);
            QString w;
            if (quoteHere && libq) w += QStringLiteral("> ");
            if (markerHere)
                w += p.prefix;
            else if (indentHere)
                w += QString(p.prefix.size(), u' ');
            if (quoteHere && !libq) w += QStringLiteral("> ");
            w += line;
            p.longest = std::max(p.longest, int(line.size()) + (first ? p.column : 0));
            out_ += w;
            if (eol) {
                out_ += CRLF;
                p.column = 0;
            } else {
                p.column = (first ? p.column : 0) + int(w.size());
            }
        } else if (eol) {
            out_ += CRLF;
            p.column = 0;
        }
        first = false;
    } while (!head.isEmpty() || from < text.size());
    if (sectionEnd) p.column = 0;
    p.sectionStart = false;
}

bool Walker::closeLink(Para& p) {
    if (!p.linkHeld) return false;
    // Emphasis opened in the label must end inside the brackets. This also clears open, so the
    // next piece opens its markers again.
    TRVMarkdownSavingData::FinalizeFormatting(p.pending, p.open);
    // Angle brackets let the address hold parentheses. The protected space keeps address and title
    // on one line.
    QString s = u'[' + p.pending + QStringLiteral("](<") + p.target + u'>';
    if (!p.title.isEmpty()) s += QChar(PROTECTED) + QString(u'"') + p.title + u'"';
    s += u')';
    p.pending.clear();
    writeSection(p, s, false, false);
    p.sectionStart = false;
    p.linkHeld = false;
    p.target.clear();
    p.title.clear();
    return true;
}

void Walker::link(Para& p, int itemNo) {
    TCustomRVItemInfo* item = d_.GetItem(itemNo);
    if (!item->GetBoolValueEx(rvbpJump, &st_)) {
        closeLink(p);
        return;
    }
    QString target = item->Tag, extras = item->Hint;
    if (TRVDataRootEvents* ev = d_.GetRootEvents())
        ev->WriteHyperlink(QString::number(sd_.Images.JumpCounter++), d_, itemNo, rvsfMarkdown,
                           target, extras);
    if (target.isEmpty() || RVIsScriptAddress(target)) {
        closeLink(p);
        return;
    }
    target = TRVMarkdownSavingData::Encode(RVPercentEncodeURL(target), true);
    const QString title = TRVMarkdownSavingData::Encode(extras, true);
    // Neighbouring items with the same target and title share one link, such as a link text that
    // is partly bold.
    if (p.linkHeld && p.target == target && p.title == title) return;
    // Text before the link is written first, as pending is about to become the label. The '[' that
    // follows is no space, so one trailing space stays a plain space.
    if (!closeLink(p) && !p.pending.isEmpty()) {
        const QString pend = p.pending;
        p.pending.clear();
        writeSection(p, pend, true, false);
        p.sectionStart = false;
    }
    p.pending.clear();
    p.linkHeld = true;
    p.target = target;
    p.title = title;
}

// Returns the item's text and sets encode to false where the result is already Markdown that
// AppendString must not escape.
QString Walker::itemText(int itemNo, bool& encode) {
    TCustomRVItemInfo* item = d_.GetItem(itemNo);
    encode = true;
    QString supplied;
    TRVDataRootEvents* ev = d_.GetRootEvents();
    if (item->StyleNo >= 0) {
        const int s = d_.GetActualTextStyle(*item);
        if (s >= 0 && s < int(st_.TextStyles.size()) &&
            st_.TextStyles[size_t(s)].Options.Has(rvteoHidden) && !sd_.SaveHiddenText) {
            encode = false;
            return {};
        }
        if (ev && ev->SaveItemToFile(sd_.Path, d_, itemNo, rvsfMarkdown, supplied)) {
            encode = false;
            return supplied;
        }
        if (s >= 0 && s < int(st_.TextStyles.size())) {
            // The font name is lost in Markdown, so characters of a symbol font are replaced by
            // their Unicode counterparts.
            const int font = RVSymbolFontNo(st_.TextStyles[size_t(s)].FontName);
            if (font >= 0) return RVSymbolToUnicode(item->ItemText, font);
        }
        return item->ItemText;
    }
    if (ev && ev->SaveItemToFile(sd_.Path, d_, itemNo, rvsfMarkdown, supplied)) {
        encode = false;
        return supplied;
    }
    switch (item->StyleNo) {
        case rvsPicture:
        case rvsHotPicture:
            encode = false;
            return pictureMarkdown(d_, itemNo, sd_);
        case rvsBullet:
        case rvsHotspot:
            encode = false;
            return {};  // image lists are not part of this model
        case rvsBreak:
            encode = false;
            if (sd_.SingleLine) return {};
            if (sd_.Has(rvmdsoCompact) || sd_.LineWidth < 3) return QStringLiteral("***");
            return QString(sd_.LineWidth, u'*');
        case rvsTab: {
            auto& t = static_cast<TRVTabItemInfo&>(*item);
            const QString leader = t.Leader.isEmpty() ? QStringLiteral(" ") : t.Leader;
            const int spaces = st_.SpacesInTab > 0 ? st_.SpacesInTab : 4;
            // Rounded up, so the leader covers at least the tab's spaces: 4 spaces and a leader of
            // 3 characters give (4 + 3 - 1) / 3 = 2 copies.
            const int times = int((spaces + leader.size() - 1) / leader.size());
            return leader.repeated(times);
        }
        case rvsLabel:
        case rvsSequence:
        case rvsPageNumber:
        case rvsPageCount:
            return static_cast<TRVLabelItemInfo&>(*item).Text;
        case rvsComponent: {
            if (ev && ev->OnSaveComponentToFile)
                return ev->OnSaveComponentToFile(sd_.Path, *item, d_, itemNo, rvsfMarkdown);
            return {};
        }
        case rvsFootnote:
        case rvsEndnote:
        case rvsSidenote:
        case rvsTextBox:
            encode = false;
            return noteMarkdown(static_cast<TCustomRVNoteItemInfo&>(*item), sd_);
        case rvsNoteReference:
            encode = false;
            return sd_.CurNoteRefStr;
        case rvsTable:
            encode = false;
            return tableMarkdown(static_cast<TRVTableItemInfo&>(*item), sd_);
        default: {
            QString md;
            bool enc = true;
            item->AsMarkdown(d_, itemNo, item->ItemText, sd_, md, enc);
            encode = enc;
            return md;
        }
    }
}

// A code paragraph as a fenced block with its language; inside a list item (its marker's
// paragraph, or one indented as the item's text) at the item's column, so that the list goes on.
int Walker::codeParagraph(int firstItem) {
    TCustomRVItemInfo* head = d_.GetItem(firstItem);
    const int end = d_.GetLastParaItem(firstItem) + 1;
    QString first, indent;
    if (head->StyleNo == rvsListMarker) {
        first = listPrefix(firstItem, false);
        if (!first.isEmpty()) first += u' ';
        indent = QString(first.size(), u' ');
    } else if (list_.list >= 0 && para(head->ParaNo).LeftIndent >= list_.itemLeft) {
        indent = QString(list_.contentColumn, u' ');
        first = indent;
    } else {
        listPrefix(firstItem, false);  // ends an open list
    }
    QStringList lines{QString()};
    // the block's anchors stay targets of links: raw HTML on a line before the fence
    QString anchors;
    for (int i = firstItem; i < end; ++i) {
        const TCustomRVItemInfo* item = d_.GetItem(i);
        if (item->Checkpoint && !item->Checkpoint->Name.isEmpty())
            anchors += QStringLiteral("<a id=\"") +
                       RVEscapeHTMLAttr(RVValidAnchorName(item->Checkpoint->Name)) +
                       QStringLiteral("\"></a>");
    }
    if (!anchors.isEmpty()) {
        out_ += first + anchors + CRLF;
        // The marker now stands before the anchors and must not be repeated before the fence.
        first = indent;
    }
    for (int i = firstItem; i < end; ++i) {
        TCustomRVItemInfo* item = d_.GetItem(i);
        if (d_.IsHiddenItem(i) && !sd_.SaveHiddenText) continue;
        if (i != firstItem && item->BR()) lines.append(QString());
        if (item->StyleNo >= 0)
            lines.back() += item->ItemText;
        else if (item->StyleNo == rvsTab)
            lines.back() += u'\t';
    }
    // a fence longer than any run of backticks in the code
    int longest = 0;
    for (const QString& line : lines) {
        int run = 0;
        for (QChar c : line) {
            run = c == u'`' ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    // Three is the least Markdown accepts; code with a run of three backticks gets a fence of
    // four.
    const QString fence(std::max(3, longest + 1), u'`');
    out_ += first + fence + RVCodeLanguage(st_, head->ParaNo) + CRLF;
    // The text goes out unescaped and unwrapped, since Markdown reads fenced code literally. Empty
    // lines get no indent, which avoids trailing spaces.
    for (const QString& line : lines) out_ += (line.isEmpty() ? QString() : indent) + line + CRLF;
    out_ += indent + fence + CRLF;
    return end;
}

int Walker::paragraph(int firstItem) {
    // Writes one paragraph and returns the number of the item after it. For each item the order is
    // fixed: list prefix, line break, anchor, link change, text. link may write out what is
    // pending or turn it into a finished link, so it must run before the item's own text is
    // appended.
    Para p;
    TCustomRVItemInfo* head = d_.GetItem(firstItem);
    if (!sd_.SingleLine && RVIsCodePara(st_, head->ParaNo)) return codeParagraph(firstItem);
    p.outline = para(head->ParaNo).OutlineLevel;
    p.hasMarker = head->StyleNo == rvsListMarker;
    p.quote = isQuote(head->ParaNo);
    const int n = d_.ItemCount();
    // On a single line the whole rest of the document is taken as one paragraph, with its breaks
    // replaced below.
    const int end = sd_.SingleLine ? n : d_.GetLastParaItem(firstItem) + 1;
    const bool heading = p.outline >= 1 && p.outline <= 6;
    for (int i = firstItem; i < end; ++i) {
        TCustomRVItemInfo* item = d_.GetItem(i);
        if (d_.IsHiddenItem(i) && !sd_.SaveHiddenText && item->StyleNo != rvsListMarker) continue;
        if (i == firstItem && !sd_.SingleLine) {
            const QString prefix = listPrefix(i, p.quote);
            if (!prefix.isEmpty()) p.prefix = prefix + u' ';
        }
        if (i != firstItem && (item->BR() || (sd_.SingleLine && item->IsParaStart()))) {
            if (sd_.SingleLine || (p.hasMarker && heading)) {
                TRVMarkdownSavingData::FinalizeFormatting(p.pending, p.open);
                closeLink(p);
                p.pending += sd_.Has(rvmdsoUseBR) ? QStringLiteral("<br>") : QStringLiteral(" ");
            } else {
                TRVMarkdownSavingData::FinalizeFormatting(p.pending, p.open);
                const bool closed = closeLink(p);
                // A trailing backslash is Markdown's hard line break. ATX headings cannot continue
                // on a new line, so they go without it and each line becomes a heading of its own,
                // through sectionStart.
                if (!sd_.UseATXHeadingFor(p.outline, p.hasMarker)) p.pending += u'\\';
                if (closed && p.pending.isEmpty()) {
                    out_ += CRLF;
                    p.column = 0;
                } else {
                    writeSection(p, p.pending, false, true);
                }
                p.firstLine = false;
                p.sectionStart = p.lineStart = true;
                p.pending.clear();
            }
        }
        // A named anchor stays a target of links with a fragment (as raw HTML, before a link
        // that starts here).
        if (item->Checkpoint && !item->Checkpoint->Name.isEmpty())
            sd_.AppendString(p.pending,
                             QStringLiteral("<a id=\"") +
                                 RVEscapeHTMLAttr(RVValidAnchorName(item->Checkpoint->Name)) +
                                 QStringLiteral("\"></a>"),
                             p.open, p.open, false, false);
        link(p, i);
        bool encode = true;
        const QString text = itemText(i, encode);
        const int style = emphasis(i, p.quote, p.outline);
        sd_.AppendString(p.pending, text, p.open, style, encode, p.lineStart);
        // The text after a list marker still opens its line: "# a" in a list item would become a
        // heading, so its '#' needs the escape.
        if (!text.isEmpty() || item->StyleNo != rvsListMarker)
            p.lineStart = i == firstItem && !p.prefix.isEmpty();
    }
    TRVMarkdownSavingData::FinalizeFormatting(p.pending, p.open);
    if (p.linkHeld) {
        closeLink(p);
        if (!sd_.SingleLine) out_ += CRLF;
    } else {
        writeSection(p, p.pending, false, !sd_.SingleLine);
    }
    if (!sd_.SingleLine) {
        // The underline must come directly below the text and is as long as its longest line,
        // within the line width.
        const QString u = sd_.GetSetextHeadingString(p.outline, p.longest, p.hasMarker);
        if (!u.isEmpty()) out_ += (p.quote ? QStringLiteral("> ") : QString()) + u + CRLF;
    }
    return end;
}

}  // namespace

QString RVPictureMarkdown(TCustomRVData& data, int itemNo, TRVMarkdownSavingData& sd) {
    return pictureMarkdown(data, itemNo, sd);
}

// ---- properties ----

void TRVMarkdownDefaultItemProperties::Assign(const TRVMarkdownDefaultItemProperties& o) {
    BreakColor = o.BreakColor;
    ImageVAlign = o.ImageVAlign;
    ListMarkerIndentPix = o.ListMarkerIndentPix;
    ListLeftIndentPix = o.ListLeftIndentPix;
    TableCellWidthPix = o.TableCellWidthPix;
}

void TRVMarkdownProperties::Assign(const TRVMarkdownProperties& o) {
    Extensions = o.Extensions;
    SaveOptions = o.SaveOptions;
    ImagesPrefix = o.ImagesPrefix;
    NotesSavedAsFootnotes = o.NotesSavedAsFootnotes;
    LineWidth = o.LineWidth;
    SaveHiddenText = o.SaveHiddenText;
    LoadOptions = o.LoadOptions;
    DefaultItemProperties.Assign(o.DefaultItemProperties);
    TableSyntax = o.TableSyntax;
}

TRVMarkdownProperties TRVMarkdownProperties::ProgramEditors() {
    TRVMarkdownProperties p;
    p.Extensions = {rvmdeTables, rvmdeFootnotes};
    p.ImagesPrefix = QStringLiteral("img");
    // Zero turns wrapping off in ExtractFirstLine, so lines stay whole however long they are.
    p.LineWidth = 0;
    p.SaveHiddenText = false;
    p.SaveOptions = {rvmdsoCompact, rvmdsoListInBlockQuote, rvmdsoOverrideImages};
    p.LoadOptions = {rvmdloCollapseWhitespace, rvmdloEnforceListLevels, rvmdloKeepLineBreaks};
    return p;
}

TRVMarkdownSavingData::TRVMarkdownSavingData(const TRVMarkdownProperties& p)
    : LineWidth(p.LineWidth),
      SaveHiddenText(p.SaveHiddenText),
      Options(p.SaveOptions),
      Extensions(p.Extensions),
      TableSyntax(p.TableSyntax),
      NotesAsReferences(p.NotesSavedAsFootnotes),
      imgSavePrefix(p.ImagesPrefix) {}

// ---- escaping ----

QString TRVMarkdownSavingData::Encode(const QString& text, bool escapeQuotes) {
    // Escapes what is special anywhere in a line; characters special just at its start are left to
    // EncodeLineStart. Quotes matter only in titles, hence the flag. "a*b" gives "a\*b", and an
    // '&' is escaped so that a literal "&lt;" is not read as an entity.
    QString r;
    r.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
            case u'!':
            case u'&':
            case u'*':
            case u'<':
            case u'>':
            case u'[':
            case u'\\':
            case u']':
            case u'^':
            case u'_':
            case u'`':
            case u'|':
                r += u'\\';
                break;
            case u'"':
                if (escapeQuotes) r += u'\\';
                break;
            default:
                break;
        }
        r += c;
    }
    return r;
}

QString TRVMarkdownSavingData::EncodeLineStart(const QString& text) {
    if (text.isEmpty()) return text;
    const QChar c = text[0];
    // A backslash does not escape a digit, so a character reference is used: "1. x" becomes
    // "&#49;. x" and does not start a list.
    if (c.isDigit() && c.unicode() < 128)
        return QStringLiteral("&#") + QString::number(c.unicode()) + u';' + text.mid(1);
    if (isSpace(c)) return NBSP + text.mid(1);
    switch (c.unicode()) {
        case u'#':
        case u'+':
        case u'-':
        case u'=':
        case u'~':
            return u'\\' + text;
        default:
            return text;
    }
}

QString TRVMarkdownSavingData::ChangeSpaces(const QString& text) {
    QString r = text;
    r.replace(u' ', QChar(PROTECTED));
    return r;
}

QString TRVMarkdownSavingData::EncodeLineBeforeSplitting(const QString& text,
                                                         bool nonSpaceFollows) {
    // From the end: a space seen while the flag is set becomes the entity; every space flips
    // the flag, any other character clears it.
    std::vector<bool> entity(size_t(text.size()), false);
    // Two spaces between "a" and "b" become "a&nbsp; b", which keeps both yet leaves one real
    // space to wrap at. With no non-space following, a single trailing space becomes an entity
    // too, as Markdown would strip it.
    bool flag = !nonSpaceFollows;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text[i] == u' ') {
            entity[size_t(i)] = flag;
            flag = !flag;
        } else {
            flag = false;
        }
    }
    QString r;
    r.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (entity[size_t(i)])
            r += NBSP;
        else
            r += text[i];
    }
    return r;
}

QString TRVMarkdownSavingData::EncodeLineBeforeSaving(const QString& line, int outline,
                                                      bool hasMarker, bool encodeLineStart,
                                                      bool sectionStart, bool sectionEnd) const {
    QString r = line;
    if (encodeLineStart) {
        if (r.isEmpty())
            r = NBSP;
        else if (r[0] == u' ')
            r = NBSP + r.mid(1);
    }
    // Done after the line is split, and after the test for a leading space, so that protected
    // spaces stay plain.
    r.replace(QChar(PROTECTED), u' ');
    const bool atx = UseATXHeadingFor(outline, hasMarker);
    if (sectionStart && atx) r = QString(outline, u'#') + u' ' + r;
    if (sectionEnd && !Has(rvmdsoCompact) && atx) r += u' ' + QString(outline, u'#');
    return r;
}

void TRVMarkdownSavingData::AppendString(QString& pending, const QString& piece, int& open,
                                         int style, bool encode, bool lineStart) const {
    if (piece.isEmpty()) return;
    // With bold open (1) and italic wanted (2), opening is 2 and closing is 1; bits in both stay
    // as they are.
    const int opening = style & ~open & 3, closing = open & ~style & 3;
    QString p = piece;
    if (encode) {
        p = Encode(p, false);
        if (lineStart) p = EncodeLineStart(p);
    }
    if (opening || closing) {
        const CharClass before = lastClass(pending), after = firstClass(piece);
        if (closing) {
            const QString m = markers(closing);
            // A closing marker must follow a non-space, and after punctuation it also needs a
            // space or punctuation behind it. In "a.**b" it would fail, so a hair space is put
            // after it. After trailing whitespace, the marker moves back to the word.
            if (before != Whitespace && before >= after) {
                pending += m;
            } else if (before == Punctuation) {
                pending += m + HAIR;
            } else {
                qsizetype at = pending.size();
                while (at > 0 && isMdWhitespace(pending[at - 1].unicode())) --at;
                pending.insert(at, m);
            }
            open &= ~closing;
        }
        if (opening) {
            const QString m = markers(opening);
            // The mirror image for opening. If the piece starts with whitespace, the marker goes
            // behind it; a piece of whitespace alone opens nothing, and open stays unset so that
            // the next piece can do it.
            if (after != Whitespace && after >= before) {
                pending += m;
                open |= opening;
            } else if (after == Punctuation) {
                pending += HAIR + m;
                open |= opening;
            } else {
                qsizetype at = 0;
                while (at < p.size() && isMdWhitespace(p[at].unicode())) ++at;
                if (at < p.size()) {
                    p.insert(at, m);
                    open |= opening;
                }
            }
        }
    }
    pending += p;
}

void TRVMarkdownSavingData::FinalizeFormatting(QString& pending, int& open) {
    if (open & 1) pending += QStringLiteral("**");
    if (open & 2) pending += u'*';
    open = 0;
}

void TRVMarkdownSavingData::ExtractFirstLine(const QString& text, qsizetype& from, QString& head,
                                             QString& line, int indent, int outline,
                                             bool hasMarker) const {
    // head and the rest of text beginning at from are treated as one string; at and take hide the
    // seam between them.
    const qsizetype len = head.size() + text.size() - from;
    auto at = [&](qsizetype i) { return i < head.size() ? head[i] : text[from + i - head.size()]; };
    auto take = [&](qsizetype n) {
        QString r;
        if (n <= head.size()) {
            r = head.left(n);
            head.remove(0, n);
        } else {
            r = head + text.mid(from, n - head.size());
            from += n - head.size();
            head.clear();
        }
        return r;
    };
    if (SingleLine || LineWidth < 1 || UseATXHeadingFor(outline, hasMarker) ||
        len <= LineWidth - indent) {
        line = take(len);
        return;
    }
    const int W = LineWidth - indent;
    qsizetype brk = -1;
    // Looks for the last space that leaves at most W characters: with W = 10, "hello brave new"
    // breaks at 5 into "hello" and "brave new". Position W itself is allowed, because the space is
    // dropped.
    for (qsizetype i = std::min<qsizetype>(W, len - 1); i >= 1; --i)
        if (at(i) == u' ') {
            brk = i;
            break;
        }
    // No space fits, so an overlong word runs to the next space instead of being cut.
    if (brk < 0)
        for (qsizetype i = std::max(W + 1, 0); i < len; ++i)
            if (at(i) == u' ') {
                brk = i;
                break;
            }
    if (brk < 0) {
        line = take(len);
        return;
    }
    line = take(brk);
    take(1);  // the space at the break
    // A wrapped word now starts a line, where "-" or "1." would begin a list. Only its first
    // character is encoded, and the result may be longer than that character, so it goes into head
    // and text stays untouched.
    if (head.size() + text.size() - from > 0) head = EncodeLineStart(take(1)) + head;
}

bool TRVMarkdownSavingData::UseATXHeadingFor(int outline, bool hasMarker) const {
    // Setext has only two levels, so outline 3 uses "###" even with the setext option. A heading
    // behind a list marker also stays with '#'.
    return !SingleLine && outline >= 1 && outline <= 6 &&
           !(!hasMarker && Has(rvmdsoUseSetextHeadings) && outline <= 2);
}

bool TRVMarkdownSavingData::UseSetextHeadingFor(int outline, bool hasMarker) const {
    return !SingleLine && (outline == 1 || outline == 2) && !hasMarker &&
           Has(rvmdsoUseSetextHeadings);
}

QString TRVMarkdownSavingData::GetSetextHeadingString(int outline, int length,
                                                      bool hasMarker) const {
    if (!UseSetextHeadingFor(outline, hasMarker)) return {};
    const QChar c = outline == 1 ? u'=' : u'-';
    // One character is enough for an underline. Otherwise a longest line of 25 with LineWidth 20
    // gives 20 characters.
    if (Has(rvmdsoCompact)) return QString(c);
    int n = length;
    if (LineWidth > 0) n = std::min(n, LineWidth);
    return QString(std::max(n, 1), c);
}

bool TRVMarkdownSavingData::IsStrongStyleTemplate(const QString& name) {
    return name == QLatin1String("Strong");
}
bool TRVMarkdownSavingData::IsEmphasisStyleTemplate(const QString& name) {
    return name == QLatin1String("Emphasis") || name == QLatin1String("Subtle Emphasis") ||
           name == QLatin1String("Intense Emphasis");
}
bool TRVMarkdownSavingData::IsStrongEmphasisStyleTemplate(const QString&) {
    return false;
}
bool TRVMarkdownSavingData::IsBlockQuoteStyleTemplate(const QString& name) {
    return name == QLatin1String("Quote") || name == QLatin1String("Intense Quote");
}

QString TRVMarkdownSavingData::GetImageStr(const QString& location, const QString& alt,
                                           const QString& title) {
    // Alt text and title get protected spaces, so that wrapping cannot split them. A blank alt
    // text becomes "Image"; an empty location gives no markup.
    if (location.isEmpty()) return {};
    const QString loc = Encode(RVPercentEncodeURL(location), false);
    const QString a =
        ChangeSpaces(Encode(alt.trimmed().isEmpty() ? QStringLiteral("Image") : alt, true));
    QString r = QStringLiteral("![") + a + QStringLiteral("](<") + loc + u'>';
    if (!title.isEmpty())
        r += QChar(PROTECTED) + QString(u'"') + ChangeSpaces(Encode(title, true)) + u'"';
    return r + u')';
}

// ---- entry points ----

bool RVDoSaveMarkdownToStream(TCustomRVData& data, QString& out, TRVMarkdownSavingData& sd) {
    if (!data.GetRVStyle() || data.ItemCount() == 0) return true;
    // Counters must be current before their text is written. Sequences are updated from the root
    // document only, and not again for its cells and notes.
    RVUpdateListMarkers(data);
    if (sd.Level == 0 && !data.GetParentData()) RVUpdateSeqNumbers(data);
    // Each sub-document gets its own Walker, so a list open in a paragraph does not run on into a
    // cell.
    Walker w(data, out, sd);
    w.Walk();
    return true;
}

bool RVSaveMarkdownToStream(TCustomRVData& data, QIODevice& stream, const QString& path,
                            const TRVMarkdownProperties& props) {
    TRVMarkdownSavingData sd(props);
    sd.Path = path;
    QString text;
    RVDoSaveMarkdownToStream(data, text, sd);
    const QByteArray bytes = text.toUtf8();
    // A short write is a failure; empty text is a success without a write.
    return bytes.isEmpty() || stream.write(bytes) == bytes.size();
}

bool RVSaveMarkdown(TCustomRVData& data, const QString& fileName,
                    const TRVMarkdownProperties& props) {
    // QSaveFile writes to a temporary file, so an existing file keeps its content until the
    // commit, and a failed save cancels the writing.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QString path = QFileInfo(fileName).absolutePath();
    // The closing slash lets pictureMarkdown cut the folder from a file name without leaving a
    // slash in front.
    if (!path.endsWith(u'/')) path += u'/';
    try {
        if (!RVSaveMarkdownToStream(data, f, path, props)) {
            f.cancelWriting();
            return false;
        }
    } catch (const std::exception&) {
        f.cancelWriting();
        return false;
    }
    return files::CommitSaveFile(f);
}

}  // namespace fxn
