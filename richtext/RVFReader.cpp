// The native document stream's reader: load, insert and append, nested streams, and the style
// mappings of an insert.
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include "richtext/RVFInternal.h"
#include "richtext/RVFStream.h"
#include "richtext/RVStreamUtils.h"
#include "richtext/RVStylePersist.h"
#include "richtext/RVTable.h"

namespace fxn {

namespace {
// 8-bit text of older streams in a Windows code page (Latin-1 when Qt does not know it).
QString decodeCodePage(const QByteArray& bytes, int codePage) {
    // 65001 is the Windows number for UTF-8, which has no "windows-" name to look up, so it is
    // decoded before a name is built.
    if (codePage == 65001) return QString::fromUtf8(bytes);
    // Zero or a negative code page falls back to 1252; a page of 1251 asks Qt for "windows-1251".
    QStringDecoder decoder(
        QByteArray("windows-" + QByteArray::number(codePage > 0 ? codePage : 1252)).constData());
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
}

// Maps read text or paragraph styles onto the target's. Merge: an equal style (the same index
// first) or, failing that, the read style appended (onAdded with its index). Map: the most
// similar style, first among those `preferred` accepts, then among all; style 0 when the target
// has none.
template <class Style, class Preferred, class Added>
std::vector<int> mapStyles(std::vector<Style>& target, const std::vector<Style>& read, bool merge,
                           Preferred preferred, Added onAdded) {
    // Entry i holds the target index for read style i, so item style numbers from the stream can
    // index it directly.
    std::vector<int> map;
    for (size_t i = 0; i < read.size(); ++i) {
        int found = -1;
        if (merge) {
            // Trying the same index first keeps numbers stable when the target holds duplicates:
            // with equal styles at 0 and 3, read style 3 maps to 3 and not to 0.
            if (i < target.size() && target[i].IsEqual(read[i])) found = int(i);
            for (size_t k = 0; found < 0 && k < target.size(); ++k)
                if (target[k].IsEqual(read[i])) found = int(k);
            // The appended style is part of the target at once, so a later equal style in the same
            // block finds it and is not added again.
            if (found < 0) {
                target.push_back(read[i]);
                found = int(target.size()) - 1;
                onAdded(found);
            }
        } else {
            // The second pass runs only if the first accepted nothing, so a preferred style wins
            // even over a more similar one of the other kind. The strict comparison keeps the
            // lowest index among equal scores.
            int best = -1000000;
            for (int pass = 0; pass < 2 && found < 0; ++pass)
                for (size_t k = 0; k < target.size(); ++k) {
                    if (pass == 0 && !preferred(target[k], read[i])) continue;
                    int v = target[k].SimilarityValue(read[i]);
                    if (v > best) best = v, found = int(k);
                }
            if (found < 0) found = 0;
        }
        map.push_back(found);
    }
    return map;
}

// Text or paragraph style blocks already read and resolved against the target's templates. A
// block's result depends only on its bytes, on the stream's state before it (units, template
// block or names) and on the target's units and templates (by their stamp), all in the key, so
// an insert of many documents written alike (a build inserting every topic) reads each block
// once and gets the same styles.
template <class Style>
class ResolvedStyleBlocks {
public:
    // One cache per style type for the whole process; the function-local static is created on
    // first use, and the mutex guards its later use from several threads.
    static ResolvedStyleBlocks& Instance() {
        static ResolvedStyleBlocks blocks;
        return blocks;
    }
    struct Entry {
        std::vector<Style> styles;
        bool unknown = false;
    };
    // Gives a null pointer for an unknown key. The shared pointer keeps a found entry alive even
    // if another thread clears the table meanwhile.
    std::shared_ptr<const Entry> Find(const QByteArray& key) {
        std::lock_guard lock(m_);
        return entries_.value(key);
    }
    void Keep(const QByteArray& key, std::shared_ptr<const Entry> entry) {
        std::lock_guard lock(m_);
        if (entries_.size() >= kMaxEntries) entries_.clear();  // a bound, not a policy
        entries_.insert(key, std::move(entry));
    }

private:
    static constexpr qsizetype kMaxEntries = 64;
    std::mutex m_;
    QHash<QByteArray, std::shared_ptr<const Entry>> entries_;
};
}  // namespace

// State shared by a read and every nested read inside it.
struct RVFShared {
    // An unset map means the stream's style numbers are used as the target's own indices.
    // styleBlock sets them on an insert, and nested reads use the same maps because this object is
    // shared.
    std::optional<std::vector<int>> textMap, paraMap, listMap;
    // Runs parallel to the target's ListStyles and must grow with each list appended there.
    std::vector<bool> numberedListTargets;  // target lists a numbered list was mapped to
    // The unit that lengths in the stream are written in, until a Units record says otherwise.
    TRVStyleUnits streamUnits = rvstuPixels;
    int streamPPI = 0;
    bool templatesRead = false;      // a style template block seen
    bool templateNamesRead = false;  // a style template names record seen
    TRVStyleTemplateCollection readTemplates;
    std::vector<std::pair<QString, int>> templateNames;
    QByteArray templateSource;  // what readTemplates and templateNames were made from
    TRVFWarnings warnings;
    // Number of nested reads now open; RVFReadSubDocument raises and lowers it and refuses to go
    // beyond the limit.
    int depth = 0;
};

// Reads one stream into one document. Read() alternates between record headers and data lines:
// parseHeader prepares a Header, text lines are inserted as they come, and other records are
// finished by completeRecord once their last line is in. The bytes and the shared state are held
// by reference, so both must outlive the reader.
class TRVFReader {
public:
    TRVFReader(TCustomRVData& target, const QByteArray& data, RVFShared& shared, bool load,
               bool nested)
        : t_(target), data_(data), sh_(shared), load_(load), nested_(nested) {
        root_ = target.GetRootDocument();
        style_ = target.GetRVStyle();
        options_ = target.GetOptions();
    }

    // Index in the target where the next item goes; it advances with each insertion, so at the end
    // it points just past the last inserted item.
    int insertAt = 0;
    bool append = false;
    // Used only when appending: a negative value joins the first item to the last paragraph, and
    // any other starts a new paragraph of that style.
    int appendParaNo = -1;

    bool Read();
    RVFShared& Shared() { return sh_; }
    TCustomRVData& Target() { return t_; }

    bool MapTextStyle(int& styleNo);
    // Hands over a checkpoint that the next inserted item will receive, unless a checkpoint record
    // replaces it first.
    void SetPendingCheckpoint(std::unique_ptr<TRVCPInfo> cp) { pending_ = std::move(cp); }
    bool MapListStyle(int& listNo);

private:
    // One record: its parsed header and what its data lines have gathered so far. For text, `item`
    // is a pattern cloned for each line; for other kinds it is the object that finally moves into
    // the document.
    struct Header {
        int styleNo = 0, lineCount = 0, paraNo = 0, options = 0, readType = 0, docKind = 0;
        bool styleByName = false, paraByName = false;
        QString tag, hint;
        std::unique_ptr<TCustomRVItemInfo> item;
        int lineNo = 0;
        QString name;
        QList<QByteArray> lines;  // data lines of special records
    };

    bool readLine(QByteArray& line, bool& crlf);
    bool readBinaryLine(QByteArray& line);
    bool readUnicodeLine(QByteArray& line);
    bool parseHeader(const QByteArray& line, Header& h);
    bool completeRecord(Header& h);
    bool textLine(Header& h, const QByteArray& line);
    bool insertItem(std::unique_ptr<TCustomRVItemInfo> item, int headerParaNo);
    bool docRecord(Header& h);
    bool styleBlock(RVFDocRecord kind, const QByteArray& data);
    void resolveTemplates(std::vector<TFontInfo>* texts, std::vector<TParaInfo>* paras);
    template <class Style, class Reader>
    bool readStyles(RVFDocRecord kind, const QByteArray& data, std::vector<Style>& read,
                    bool& unknown, Reader reader);
    bool finish(bool ok);
    // Templates count only when both text and paragraph styles are read in merge mode; an insert
    // can also switch the source's templates off, while a load does not look at that setting.
    bool templatesActive() const {
        return root_ && root_->RootProperties.UseStyleTemplates &&
               root_->RootProperties.RVFTextStylesReadMode == rvf_sInsertMerge &&
               root_->RootProperties.RVFParaStylesReadMode == rvf_sInsertMerge &&
               (load_ ||
                root_->RootProperties.StyleTemplateInsertMode != rvstimIgnoreSourceStyleTemplates);
    }

    TCustomRVData& t_;
    const QByteArray& data_;
    RVFShared& sh_;
    bool load_, nested_;
    TRVDocument* root_ = nullptr;
    TRVStyle* style_ = nullptr;
    TRVFOptions options_;
    int pos_ = 0;
    // These defaults hold until a version record is met; they decide which fields later headers
    // have.
    int version_ = 1, subversion_ = 0;
    bool propUTF8_ = false, nameUTF8_ = false;
    // Checkpoint waiting for an item. insertItem moves it into the next item that really enters
    // the document, and finish disposes of one left over.
    std::unique_ptr<TRVCPInfo> pending_;
    int firstInserted_ = -1, inserted_ = 0;
};

// Ends a line at CR, LF, CR LF or a zero byte, and takes the terminator with it. `crlf` is true
// only for the full pair, which Read() needs to know before raw binary or UTF-16 data. Text that
// reaches the end of the data without a terminator is a failure.
bool TRVFReader::readLine(QByteArray& line, bool& crlf) {
    int start = pos_, n = int(data_.size());
    while (pos_ < n && data_[pos_] != '\r' && data_[pos_] != '\n' && data_[pos_] != '\0') ++pos_;
    line = data_.mid(start, pos_ - start);
    crlf = false;
    if (pos_ >= n) return false;  // no terminator: the stream was cut
    if (data_[pos_] == '\0') {
        ++pos_;
        return true;
    }
    bool cr = false;
    if (pos_ < n && data_[pos_] == '\r') ++pos_, cr = true;
    if (pos_ < n && data_[pos_] == '\n') {
        ++pos_;
        crlf = cr;
    }
    return true;
}

// Reads a block stored as a four-byte little-endian length and then that many bytes: 05 00 00 00
// means the next five bytes. Such data may contain line ends or zeros, so it cannot go through
// readLine.
bool TRVFReader::readBinaryLine(QByteArray& line) {
    if (int(data_.size()) - pos_ < 4) return false;
    const uchar* p = reinterpret_cast<const uchar*>(data_.constData()) + pos_;
    quint32 len =
        quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    pos_ += 4;
    // Compared unsigned and before the cast to int, so a length over the int range fails here
    // instead of turning negative.
    if (len > quint32(int(data_.size()) - pos_)) return false;
    line = data_.mid(pos_, int(len));
    pos_ += int(len);
    return true;
}

// Reads UTF-16 up to the paragraph separator U+2029, stored as the bytes 29 20. It moves two bytes
// at a time, so a 29 that ends one character and a 20 that begins the next are not mistaken for
// it.
bool TRVFReader::readUnicodeLine(QByteArray& line) {
    int start = pos_, n = int(data_.size());
    while (pos_ + 1 < n) {
        if (data_[pos_] == '\x29' && data_[pos_ + 1] == '\x20') {
            line = data_.mid(start, pos_ - start);
            pos_ += 2;
            return true;
        }
        pos_ += 2;
    }
    // no terminator: the stream was cut
    pos_ = n;
    return false;
}

// Translates a stream style number in place: first through the insert's map, if there is one, then
// against the size of the target's table. A number that fails either check becomes 0 with
// rvfoConvUnknownStylesToZero and otherwise makes the read fail; the warning is recorded both
// ways.
bool TRVFReader::MapTextStyle(int& styleNo) {
    if (styleNo == rvsDefStyle) return true;
    bool conv = options_.Has(rvfoConvUnknownStylesToZero);
    if (sh_.textMap) {
        if (styleNo < 0 || styleNo >= int(sh_.textMap->size())) {
            sh_.warnings.Include(rvfwConvUnknownStyles);
            if (!conv) return false;
            styleNo = 0;
        } else {
            styleNo = (*sh_.textMap)[size_t(styleNo)];
        }
    }
    if (!style_ || styleNo < 0 || styleNo >= int(style_->TextStyles.size())) {
        sh_.warnings.Include(rvfwConvUnknownStyles);
        if (!conv) return false;
        styleNo = 0;
    }
    return true;
}

// Unlike MapTextStyle this never rejects: a bad list number becomes 0, or -1 when the target has
// no list styles at all.
bool TRVFReader::MapListStyle(int& listNo) {
    if (sh_.listMap) {
        if (listNo < 0 || listNo >= int(sh_.listMap->size())) {
            sh_.warnings.Include(rvfwConvUnknownStyles);
            listNo = 0;
        } else {
            listNo = (*sh_.listMap)[size_t(listNo)];
        }
    }
    int count = style_ ? int(style_->ListStyles.size()) : 0;
    if (listNo < 0 || listNo >= count) {
        sh_.warnings.Include(rvfwConvUnknownStyles);
        listNo = count == 0 ? -1 : 0;
    }
    return true;
}

// Parses the fields strictly from left to right, with `p` moving past each one: style, line count,
// paragraph, options, read type, tag, then a tail that depends on the kind of record. Whether the
// options field exists and how the tag is written depend on the version record seen earlier.
bool TRVFReader::parseHeader(const QByteArray& line, Header& h) {
    const char* p = line.constData();
    if (*p == '"') {
        if (!style_) return false;
        QString name = DecodeFieldText(ReadQuotedToken(p), true, style_->DefCodePage);
        int i = style_->FindTextStyleByName(name);
        // A name finds the target's style directly, so the index must not go through the stream's
        // map again; styleByName marks that. An unknown name gives style 0.
        h.styleNo = i < 0 ? 0 : i;
        h.styleByName = true;
    } else if (!ReadIntToken(p, h.styleNo)) {
        return false;
    }
    // A version record has its own short layout without line count or paragraph, so it leaves
    // before those are parsed.
    if (h.styleNo == rvsVersionInfo) {
        if (!ReadIntToken(p, version_) || !ReadIntToken(p, subversion_)) return false;
        int flags = 0;
        // The flags are optional: 1 makes property text UTF-8, 2 or more makes names UTF-8 as
        // well.
        if (*p && ReadIntToken(p, flags)) {
            propUTF8_ = flags > 0;
            nameUTF8_ = flags > 1;
        }
        return true;
    }
    if (!ReadIntToken(p, h.lineCount) || h.lineCount < 0) return false;
    // A data line takes at least its terminator, so a count larger than the remaining bytes cannot
    // be honest data and is refused before the lines are read.
    if (h.lineCount > int(data_.size()) - pos_ + 1) return false;  // more lines than bytes left
    if (*p == '"') {
        if (!style_ || !ReadParaStyleRef(*style_, p, true, h.paraNo, h.paraByName)) return false;
    } else if (!ReadIntToken(p, h.paraNo)) {
        return false;
    }
    // These three kinds carry data about the document or a checkpoint and never create an item.
    bool special =
        h.styleNo == rvsCheckpoint || h.styleNo == rvsBack || h.styleNo == rvsDocProperty;
    if (!special) {
        // May give no item for a style number it does not know; Read() then consumes the record's
        // data lines without using them.
        h.item = TRVItemClasses::CreateItem(h.styleNo, &t_);
        if (h.item) {
            h.item->ParaNo = h.paraNo;
            if (h.item->StyleNo >= 0) h.item->ItemOptions.Exclude(rvioUnicode);
            h.item->BeforeLoading(rvlfRVF);
        }
    }
    // The options field appears from subversion 2: a 1.1 header goes straight from paragraph to
    // read type. Reading it in the wrong version would shift every field after it.
    bool hasOptions = version_ >= 1 && subversion_ >= 2;
    if (hasOptions) {
        if (!ReadIntToken(p, h.options)) return false;
        if (h.item) {
            // Only the low seven bits become item options: 0x88 leaves 0x08. The complete number
            // stays in h.options, where textLine tests the Unicode bit.
            h.item->ItemOptions = TRVItemOptions::FromBits(std::uint64_t(h.options) & 0x7F);
            if (h.item->StyleNo < 0) h.item->ItemOptions.Include(rvioUnicode);
        }
    }
    if (!ReadIntToken(p, h.readType)) return false;
    bool quotedTags = version_ > 1 || subversion_ > 2;
    // A tag that cannot be read is treated as empty and does not fail the record.
    if (!ReadStringToken(p, quotedTags, style_ ? style_->DefCodePage : 0, propUTF8_, h.tag))
        h.tag.clear();
    // A document property ends with its kind; its paragraph field is no style reference and must
    // not reach the mapping below.
    if (h.styleNo == rvsDocProperty) return ReadIntToken(p, h.docKind);
    if (h.item) h.item->Tag = h.tag;
    if (h.item && h.item->StyleNo >= 0) {
        // text style check
        if (!h.styleByName && !MapTextStyle(h.item->StyleNo)) return false;
        // text tail: additional properties and hint
        if (*p == '+') {
            // The additional properties are read and dropped, only to bring `p` to the hint that
            // may follow.
            ++p;
            ReadQuotedToken(p);
        }
        if (*p == '"')
            h.hint =
                DecodeFieldText(ReadQuotedToken(p), propUTF8_, style_ ? style_->DefCodePage : 0);
        h.item->Hint = h.hint;
    }
    if (!special) {
        // paragraph style check
        if (!h.paraByName && h.paraNo >= 0) {
            // A negative paragraph number means "continue the paragraph" and was left out above. A
            // number past the end of the map fails the read whatever the options say; the option
            // for unknown styles applies only to the check against the target's table.
            if (sh_.paraMap) {
                if (h.paraNo >= int(sh_.paraMap->size())) {
                    sh_.warnings.Include(rvfwConvUnknownStyles);
                    return false;
                }
                h.paraNo = (*sh_.paraMap)[size_t(h.paraNo)];
            }
            if (!style_ || h.paraNo >= int(style_->ParaStyles.size())) {
                sh_.warnings.Include(rvfwConvUnknownStyles);
                if (!options_.Has(rvfoConvUnknownStylesToZero)) return false;
                h.paraNo = 0;
            }
        }
        // Replaces the stream's raw number given to the item at its creation with the mapped one.
        if (h.item) h.item->ParaNo = h.paraNo;
    }
    // The background belongs to the whole document, so only a top-level load applies it; in other
    // reads the record is parsed and passed over. The old image goes here, and completeRecord sets
    // a new one if the record has data lines.
    if (h.styleNo == rvsBack) {
        int bs = 0, color = clNone;
        if (*p) ReadIntToken(p, bs);
        if (*p) ReadIntToken(p, color);
        if (load_ && !nested_ && root_ && options_.Has(rvfoLoadBack)) {
            root_->RootProperties.Color = color;
            root_->RootProperties.BackgroundStyle = bs;
            root_->RootProperties.BackgroundImage.reset();
        }
        return true;
    }
    if (h.styleNo == rvsCheckpoint) {
        int raise = 0, persistent = 0;
        if (*p) ReadIntToken(p, raise);
        if (*p) ReadIntToken(p, persistent);
        // A later checkpoint replaces one still waiting. Its name is not in the header;
        // completeRecord takes it from the data line.
        pending_ = std::make_unique<TRVCPInfo>();
        pending_->Tag = h.tag;
        pending_->RaiseEvent = raise != 0;
        pending_->Persistent = persistent != 0;
        return true;
    }
    // Items other than text know the rest of their header themselves and continue from where `p`
    // stands.
    if (h.item && h.item->StyleNo < 0) {
        bool byName = false;
        if (!h.item->ReadRVFHeaderTail(p, t_, propUTF8_, byName)) return false;
    }
    return true;
}

// Takes ownership of the item, decides whether it starts a paragraph or continues the previous
// one, and puts it at insertAt. An item that is dropped still returns true, so the read goes on;
// false would stop it.
bool TRVFReader::insertItem(std::unique_ptr<TCustomRVItemInfo> item, int headerParaNo) {
    if (item->StyleNo < 0) {
        // Non-text items carry lengths of their own, which must be in the target's units before
        // the item joins the document.
        if (style_ && sh_.streamUnits != style_->Units) {
            item->ConvertToDifferentUnits(sh_.streamUnits, style_->Units,
                                          style_->UnitsPixelsPerInch);
            sh_.warnings.Include(rvfwConvUnits);
        }
        if (!item->GetBoolValue(rvbpValid)) return true;  // dropped; a pending checkpoint waits
        if (item->StyleNo == rvsComponent) {
            // controls are never created from a stream
            sh_.warnings.Include(rvfwUnknownCtrls);
            return true;
        }
    }
    // The item just before the insertion point may be one that was in the document already, so
    // inserted content can continue an existing paragraph.
    TCustomRVItemInfo* prev = insertAt > 0 ? t_.GetItem(insertAt - 1) : nullptr;
    // A full-width item stands alone in its paragraph: it cannot continue a line, and nothing can
    // continue after it.
    bool fullWidth = item->GetBoolValue(rvbpFullWidth);
    // For the first item of an append the caller's paragraph choice replaces the one in the
    // stream; later items follow their headers again.
    if (append && inserted_ == 0) {
        if (appendParaNo < 0 && prev && !prev->GetBoolValue(rvbpFullWidth) && !fullWidth) {
            item->ItemOptions.Include(rvioSameAsPrev);
            item->ItemOptions.Exclude(rvioBR);
            item->ItemOptions.Exclude(rvioPageBreakBefore);
            item->ParaNo = prev->ParaNo;
        } else {
            item->ItemOptions.Exclude(rvioSameAsPrev);
            // When joining was asked for but is impossible, the new paragraph copies the style of
            // the previous item, or takes 0 in an empty document.
            item->ParaNo = appendParaNo < 0 ? (prev ? prev->ParaNo : 0) : appendParaNo;
        }
    } else if (headerParaNo < 0 && prev && !prev->GetBoolValue(rvbpFullWidth) && !fullWidth) {
        // An item inside a paragraph must not keep the line and page break flags, which belong to
        // an item that starts one, and it shares the paragraph style of its neighbour.
        item->ItemOptions.Include(rvioSameAsPrev);
        item->ItemOptions.Exclude(rvioBR);
        item->ItemOptions.Exclude(rvioPageBreakBefore);
        item->ParaNo = prev->ParaNo;
    } else {
        item->ItemOptions.Exclude(rvioSameAsPrev);
        // A continuation with nothing to continue, such as the first item of an empty document,
        // starts a paragraph of style 0.
        item->ParaNo = headerParaNo < 0 ? 0 : headerParaNo;
    }
    if (pending_) {
        item->Checkpoint = std::move(pending_);
        // Two unique pointers to one checkpoint would delete it twice, so the document gives up
        // its claim when the item now owns the same object.
        if (t_.EndCheckpoint.get() == item->Checkpoint.get()) t_.EndCheckpoint.release();
    }
    QString text = item->ItemText;
    // Inserting runs before the item is in the list; Inserted and AfterLoading run after, when its
    // index is valid. The item is moved in between, so the later calls reach it through the
    // document.
    item->Inserting(&t_, text, true);
    for (TCustomRVData* sub : item->GetSubRVDataList()) sub->Parent = &t_;
    t_.Items.insert(t_.Items.begin() + insertAt, std::move(item));
    // Remembered for finish, which corrects the paragraph that holds the first inserted item.
    if (firstInserted_ < 0) firstInserted_ = insertAt;
    t_.GetItem(insertAt)->Inserted(&t_, insertAt);
    t_.GetItem(insertAt)->AfterLoading(rvlfRVF);
    ++insertAt;
    ++inserted_;
    return true;
}

// Turns one data line into one text item. A record may hold several lines, so each works on a
// clone and h.item stays unchanged as the pattern.
bool TRVFReader::textLine(Header& h, const QByteArray& line) {
    auto item = h.item->Clone();
    QByteArray bytes;
    // Bit 8 of the options marks UTF-16 text. With read type 3 it is written as hex digits,
    // otherwise the line already holds the raw bytes.
    if (version_ >= 1 && subversion_ >= 2 && (h.options & 8)) {
        if (h.readType == 3) {
            if (!HexToStream(line, bytes)) return false;
        } else {
            bytes = line;
        }
        if (bytes.size() % 2) return false;  // "Can't perform Unicode operation"
        // Two bytes make one character unit, so six bytes give a string of length three.
        item->ItemText =
            QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    } else {
        // 8-bit text of older streams: the code page of the text style, or a symbol font
        int s = t_.GetActualTextStyle(*item);
        // Bytes in a symbol font are glyph numbers, not letters, so decoding them with a code page
        // would change the picture shown. The font is recognised by name or by charset 2, the
        // Windows symbol charset.
        bool symbol = false;
        if (style_ && s >= 0 && s < int(style_->TextStyles.size())) {
            const TFontInfo& f = style_->TextStyles[size_t(s)];
            for (const char* n : {"Symbol", "Wingdings", "Wingdings 2", "Wingdings 3", "Webdings"})
                symbol = symbol || f.FontName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
            symbol = symbol || f.Charset == 2;
        }
        if (symbol) {
            QString t;
            // Symbol glyphs live in the private use area from U+F000: byte B7 becomes U+F0B7. The
            // cast to uchar keeps bytes from 80 up from being sign-extended.
            for (char c : line) t.append(QChar(ushort(0xF000 + uchar(c))));
            item->ItemText = t;
        } else {
            item->ItemText = decodeCodePage(line, t_.GetStyleCodePage(s));
        }
        sh_.warnings.Include(rvfwConvToUnicode);
    }
    // Whichever way the text came in, it is now a QString, and the flag must say so.
    item->ItemOptions.Include(rvioUnicode);
    item->Tag = h.tag;
    // every line after the first starts a new line under the same paragraph number
    int para = h.paraNo;
    if (h.lineNo > 0) {
        item->ItemOptions.Exclude(rvioSameAsPrev);
        // A negative number would make insertItem join the line to the one before. In a record of
        // three lines with paragraph -1, the first continues the paragraph and the other two start
        // lines with the number of the item before them.
        if (para < 0) para = insertAt > 0 ? t_.GetItem(insertAt - 1)->ParaNo : 0;
    }
    return insertItem(std::move(item), para);
}

// Applies one block of text, paragraph or list styles. A load replaces the target's table, so
// stream numbers are valid as they are; an insert leaves existing entries in place and builds a
// map from stream numbers to target indices. The block must come before the items that use it,
// since their numbers are translated as their headers are parsed.
bool TRVFReader::styleBlock(RVFDocRecord kind, const QByteArray& data) {
    if (nested_ || !style_ || !root_) return true;  // nested streams never change styles
    TRVDataRootProperties& rp = root_->RootProperties;
    TRVFReaderStyleMode mode =
        kind == RVFDocRecord::TextStyles ? rp.RVFTextStylesReadMode : rp.RVFParaStylesReadMode;
    // No map is made here, so item style numbers are then taken as the target's own.
    if (mode == rvf_sIgnore || data.isEmpty()) return true;
    if (!load_) {
        auto& existing = kind == RVFDocRecord::TextStyles   ? sh_.textMap
                         : kind == RVFDocRecord::ParaStyles ? sh_.paraMap
                                                            : sh_.listMap;
        // On an insert the first map of each kind stays in force: items already read were
        // translated with it, and another block would give the same numbers a second meaning.
        if (existing) return true;
    }
    // When the load may change units, the target moves to the stream's unit before the styles are
    // read, so the conversion that follows has nothing left to change.
    if (load_ && options_.Has(rvfoCanChangeUnits) && kind != RVFDocRecord::ListStyles)
        style_->ConvertToDifferentUnits(sh_.streamUnits);
    if (style_->Units != sh_.streamUnits) sh_.warnings.Include(rvfwConvUnits);
    bool unknown = false;
    int ppi = style_->UnitsPixelsPerInch;
    if (kind == RVFDocRecord::TextStyles) {
        std::vector<TFontInfo> read;
        if (!readStyles(kind, data, read, unknown, ReadTextStylesCollection)) return false;
        if (unknown) sh_.warnings.Include(rvfwUnknownStyleProperties);
        // An empty block leaves the target's table as it was and makes no map.
        if (read.empty()) return true;
        if (load_) {
            style_->TextStyles = std::move(read);
            return true;
        }
        // Mapping prefers a style of the same kind, hyperlink or not.
        sh_.textMap = mapStyles(
            style_->TextStyles, read, mode == rvf_sInsertMerge,
            [](const TFontInfo& a, const TFontInfo& b) { return a.Jump == b.Jump; },
            [this, kind](int added) { t_.AfterAddStyle(int(kind), added); });
    } else if (kind == RVFDocRecord::ParaStyles) {
        std::vector<TParaInfo> read;
        if (!readStyles(kind, data, read, unknown, ReadParaStylesCollection)) return false;
        if (unknown) sh_.warnings.Include(rvfwUnknownStyleProperties);
        if (read.empty()) return true;
        if (load_) {
            style_->ParaStyles = std::move(read);
            return true;
        }
        // Paragraph styles have no preferred kind; the predicate accepts all, so the first pass
        // already compares every target style.
        sh_.paraMap = mapStyles(
            style_->ParaStyles, read, mode == rvf_sInsertMerge,
            [](const TParaInfo&, const TParaInfo&) { return true; },
            [this, kind](int added) { t_.AfterAddStyle(int(kind), added); });
    } else {
        std::vector<TRVListInfo> read;
        if (!ReadListStylesCollection(data, read, unknown)) return false;
        // Each level's lengths are converted one field at a time, so a length field added to the
        // levels needs adding here too.
        for (auto& l : read)
            for (auto& lv : l.Levels)
                for (int* v : {&lv.LeftIndent, &lv.FirstIndent, &lv.MarkerIndent, &lv.ImageWidth,
                               &lv.ImageHeight})
                    *v = RVConvertLength(*v, sh_.streamUnits, style_->Units, ppi);
        if (unknown) sh_.warnings.Include(rvfwUnknownStyleProperties);
        if (read.empty()) return true;
        if (load_) {
            style_->ListStyles = std::move(read);
            return true;
        }
        std::vector<int> map;
        auto& target = style_->ListStyles;
        // Brings the marks to the size of the current table; lists marked earlier stay marked.
        sh_.numberedListTargets.resize(target.size(), false);
        for (auto& l : read) {
            int found = -1;
            // In merge mode only lists without numbering may share an equal target list. A
            // numbered one always gets a new entry, so its items do not join the numbering of a
            // list already there.
            if (mode == rvf_sInsertMerge && !l.HasNumbering()) {
                for (size_t k = 0; found < 0 && k < target.size(); ++k)
                    if (!sh_.numberedListTargets[k] && target[k].IsEqual(l)) found = int(k);
            } else if (mode == rvf_sInsertMap) {
                // Map mode takes the most similar list not yet claimed by a numbered one. With two
                // target lists and three numbered lists read, the first two claim one each and the
                // third is appended as index 2.
                int best = -1000000;
                for (size_t k = 0; k < target.size(); ++k)
                    if (int v = target[k].SimilarityValue(l);
                        v > best && !sh_.numberedListTargets[k])
                        best = v, found = int(k);
            }
            if (found < 0) {
                target.push_back(l);
                // Keeps the marks as long as the table; the index used just below relies on it.
                sh_.numberedListTargets.push_back(false);
                found = int(target.size()) - 1;
                t_.AfterAddStyle(int(kind), found);
            }
            // From now on no other list of the stream can be mapped to this entry.
            if (l.HasNumbering()) sh_.numberedListTargets[size_t(found)] = true;
            map.push_back(found);
        }
        sh_.listMap = std::move(map);
    }
    return true;
}

// Reads a text or paragraph style block in the target's units with its templates resolved; an
// insert takes the result of an equal block read before under the same state.
template <class Style, class Reader>
bool TRVFReader::readStyles(RVFDocRecord kind, const QByteArray& data, std::vector<Style>& read,
                            bool& unknown, Reader reader) {
    const int ppi = style_->UnitsPixelsPerInch;
    // The order matters: lengths are converted first because the read templates are already in the
    // target's units, and the comparison with a template needs both sides in one unit.
    const auto readNow = [&] {
        if (!reader(data, read, unknown)) return false;
        for (auto& s : read) s.ConvertToDifferentUnits(sh_.streamUnits, style_->Units, ppi);
        if constexpr (std::is_same_v<Style, TFontInfo>)
            resolveTemplates(&read, nullptr);
        else
            resolveTemplates(nullptr, &read);
        return true;
    };
    // A load always reads the block itself; only inserts use the cache.
    if (load_) return readNow();
    const TRVDataRootProperties& rp = root_->RootProperties;
    // The key must hold everything that influences the result. If resolveTemplates or the unit
    // conversion starts to depend on another setting, that setting has to be written here too, or
    // an insert could get styles resolved under different conditions.
    QByteArray key;
    {
        QDataStream out(&key, QIODevice::WriteOnly);
        out << int(kind) << int(sh_.streamUnits) << int(style_->Units) << ppi
            << rp.UseStyleTemplates << int(rp.RVFTextStylesReadMode)
            << int(rp.RVFParaStylesReadMode) << int(rp.StyleTemplateInsertMode) << sh_.templatesRead
            << sh_.templateNamesRead << std::as_const(*style_).Templates().Stamp()
            << sh_.templateSource << data;
    }
    auto& blocks = ResolvedStyleBlocks<Style>::Instance();
    if (auto kept = blocks.Find(key)) {
        // Copied, because the cached entry is shared and must stay unchanged.
        read = kept->styles;
        unknown = unknown || kept->unknown;
        return true;
    }
    // The swaps separate this block's finding from what the caller had already. With `unknown`
    // true on entry, the block starts at false; afterwards readUnknown holds the block's own
    // result for the cache, and `unknown` is true again.
    bool readUnknown = false;
    std::swap(unknown, readUnknown);
    const bool ok = readNow();
    std::swap(unknown, readUnknown);
    unknown = unknown || readUnknown;
    // A failed block is not kept, so the next insert tries it afresh and fails by itself.
    if (ok) {
        auto entry = std::make_shared<typename ResolvedStyleBlocks<Style>::Entry>();
        entry->styles = read;
        entry->unknown = readUnknown;
        blocks.Keep(key, std::move(entry));
    }
    return ok;
}

// Turns the template ids of read styles into ids of the target's templates, matched by name
// because ids have meaning only within their own collection. Depending on the insert mode it then
// applies the target's templates to the styles. Callers pass one of the two lists and null for the
// other.
void TRVFReader::resolveTemplates(std::vector<TFontInfo>* texts, std::vector<TParaInfo>* paras) {
    TRVDataRootProperties& rp = root_->RootProperties;
    // The load has already replaced the target's templates with the stream's own, so the ids fit
    // as they are.
    if (load_ && sh_.templatesRead) return;
    if (!rp.UseStyleTemplates || rp.RVFTextStylesReadMode != rvf_sInsertMerge ||
        rp.RVFParaStylesReadMode != rvf_sInsertMerge) {
        // Without active templates an insert cuts the links, since a foreign id could hit an
        // unrelated template; a load leaves the ids as read.
        if (load_) return;
        if (texts)
            for (auto& f : *texts) f.StyleTemplateId = f.ParaStyleTemplateId = -1;
        if (paras)
            for (auto& p : *paras) p.StyleTemplateId = -1;
        return;
    }
    const TRVStyleTemplateCollection& target = std::as_const(*style_).Templates();
    bool ignoreSource = !load_ && rp.StyleTemplateInsertMode == rvstimIgnoreSourceStyleTemplates;
    // Finds the name behind a stream id, first in a full template block and then in the list of
    // names. A negative id has no name.
    auto readName = [&](int id, QString& name) -> bool {
        if (id < 0) return false;
        if (const TRVStyleTemplate* t = sh_.readTemplates.FindById(id)) return name = t->Name, true;
        for (const auto& [n, i] : sh_.templateNames)
            if (i == id) return name = n, true;
        return false;
    };
    // Without a name or a match, paragraph templates fall back to the target's normal template;
    // text templates stay without one. The result can be null.
    auto findTarget = [&](int id, bool normalFallback) -> const TRVStyleTemplate* {
        QString name;
        const TRVStyleTemplate* t = nullptr;
        if (!ignoreSource && readName(id, name)) t = target.FindByName(name);
        if (!t && normalFallback) t = target.NormalStyleTemplate();
        return t;
    };
    // Target formatting is applied on a load or when the insert mode asks for it; otherwise only
    // the links are set and the look of the read styles is kept.
    bool apply = load_ || rp.StyleTemplateInsertMode == rvstimUseTargetFormatting;
    bool names = sh_.templatesRead || sh_.templateNamesRead;
    // Inserted styles of a stream without templates: all their formatting is their own (relative
    // to no template), so applying the target's template keeps it.
    const bool ownFormatting = !load_ && !names;
    if (paras)
        for (auto& p : *paras) {
            const TRVStyleTemplate* t = findTarget(p.StyleTemplateId, true);
            // Must run before StyleTemplateId is overwritten below, because the lookup in
            // readTemplates needs the stream's id.
            if (sh_.templatesRead)
                sh_.readTemplates.UpdateModifiedParaStyleProperties(
                    p, sh_.readTemplates.FindById(p.StyleTemplateId));
            else if (ownFormatting)
                target.UpdateModifiedParaStyleProperties(p, nullptr);
            p.StyleTemplateId = t ? t->Id : -1;
            // A load without any template record links its styles to templates but does not
            // reformat them.
            if ((!load_ || names) && apply && t) target.ApplyToParaStyle(p, t);
        }
    if (texts)
        for (auto& f : *texts) {
            const TRVStyleTemplate* pt = findTarget(f.ParaStyleTemplateId, true);
            const TRVStyleTemplate* tt = nullptr;
            if (ignoreSource) {
                // With source templates ignored, the only text template given is the target's
                // "Hyperlink", and only to hyperlink styles.
                tt = f.Jump ? target.FindByName("Hyperlink") : nullptr;
            } else {
                tt = findTarget(f.StyleTemplateId, false);
            }
            // One template serving as both paragraph and text template would count twice, so the
            // text link is dropped.
            if (tt == pt) tt = nullptr;
            // Both ids are still the stream's here; they are replaced just below.
            if (sh_.templatesRead)
                sh_.readTemplates.UpdateModifiedTextStyleProperties(
                    f, sh_.readTemplates.FindById(f.ParaStyleTemplateId),
                    sh_.readTemplates.FindById(f.StyleTemplateId));
            else if (ownFormatting)
                target.UpdateModifiedTextStyleProperties(f, nullptr, nullptr);
            f.ParaStyleTemplateId = pt ? pt->Id : -1;
            f.StyleTemplateId = tt ? tt->Id : -1;
            if ((!load_ || names) && apply && (pt || tt)) target.ApplyToTextStyle(f, pt, tt);
        }
}

// Handles the records that describe the document, not its content. Kinds it does not apply, and
// kinds that a nested or inserted stream may not change, return true so that reading continues.
bool TRVFReader::docRecord(Header& h) {
    // A record with too few lines gives an empty value here, not an access past the list.
    auto line = [&](int i) { return i < h.lines.size() ? h.lines[i] : QByteArray(); };
    // The data sits in the second line, encoded as the read type says; the first line holds a name
    // or label.
    auto payload = [&](QByteArray& out) { return RVFDecodeDataLine(line(1), h.readType, out); };
    switch (RVFDocRecord(h.docKind)) {
        case RVFDocRecord::TextStyles:
        case RVFDocRecord::ParaStyles:
        case RVFDocRecord::ListStyles: {
            QByteArray data;
            if (!payload(data)) return false;
            return styleBlock(RVFDocRecord(h.docKind), data);
        }
        case RVFDocRecord::DocProperties:
            if (load_ && !nested_ && root_ && options_.Has(rvfoLoadDocProperties))
                for (const auto& l : h.lines)
                    root_->RootProperties.DocProperties << DecodeFieldText(l, propUTF8_, 0);
            return true;
        case RVFDocRecord::DocParameters:
            if (load_ && !nested_ && root_ && options_.Has(rvfoLoadDocProperties)) {
                TRVDocParameters& p = root_->RootProperties.DocParameters;
                // Starts from the defaults, so settings missing in the stream do not keep values
                // of the previous document.
                p = TRVDocParameters();
                for (const auto& l : h.lines) {
                    int eq = int(l.indexOf('='));
                    // Skips lines without "=" or with nothing before it: "=5" has its sign at 0
                    // and is ignored.
                    if (eq <= 0) continue;
                    QByteArray name = l.left(eq);
                    for (const RVFPageSetupKey& key : RVFPageSetupKeys())
                        if (name == key.name) key.read(p, l.mid(eq + 1), propUTF8_);
                }
            }
            return true;
        case RVFDocRecord::ExtraDocument:
            if (load_ && !nested_ && root_) {
                QString name = DecodeFieldText(line(0), propUTF8_, 0);
                QByteArray data;
                if (!payload(data)) return false;
                // Only an extra document that the target already has under this name is filled;
                // content for other names is passed over.
                for (auto& [n, doc] : root_->RootProperties.ExtraDocuments)
                    if (n == name) {
                        doc->Clear();
                        return RVFReadSubDocument(t_, data, *doc);
                    }
            }
            return true;
        case RVFDocRecord::Units: {
            int u = line(0).toInt();
            // 1 is twips, 2 is EMU and anything else, unreadable text included, is pixels. It
            // affects only records that follow, so it must come before the styles and items it
            // describes.
            sh_.streamUnits = u == 1 ? rvstuTwips : u == 2 ? rvstuEMU : rvstuPixels;
            return true;
        }
        case RVFDocRecord::StyleTemplates: {
            if (nested_ || !style_ || !templatesActive()) return true;
            if (sh_.templatesRead || sh_.templateNamesRead) return false;  // a second block
            QByteArray data;
            if (!payload(data)) return false;
            bool unknown = false;
            if (!data.isEmpty() && !ReadStyleTemplatesCollection(data, sh_.readTemplates, unknown))
                return false;
            sh_.templatesRead = true;
            {
                // The templates are converted with these units, so the units belong to the
                // identity of the source along with its bytes; readStyles puts this into its key.
                QDataStream out(&sh_.templateSource, QIODevice::WriteOnly);
                out << int(sh_.streamUnits) << int(style_->Units) << style_->UnitsPixelsPerInch
                    << data;
            }
            sh_.readTemplates.ConvertToDifferentUnits(sh_.streamUnits, style_->Units,
                                                      style_->UnitsPixelsPerInch);
            sh_.readTemplates.UpdateReferences();
            TRVStyleTemplateCollection& target = style_->Templates();
            if (load_) {
                target = sh_.readTemplates;
            } else {
                // Adding and linking are two passes, because a template's parent or successor may
                // come later in the stream than the template itself.
                std::vector<int> added;
                for (int i = 0; i < sh_.readTemplates.Count(); ++i) {
                    const TRVStyleTemplate& rt = sh_.readTemplates[i];
                    // A target template of the same name wins and keeps its own formatting.
                    if (target.IndexOfName(rt.Name) >= 0) continue;
                    TRVStyleTemplate copy = rt;
                    copy.Id = -1;
                    TRVStyleTemplate& a = target.AddCopy(copy);
                    // The copied links still hold ids of the stream's collection and are cleared
                    // until the second pass can translate them.
                    a.ParentId = a.NextId = -1;
                    added.push_back(i);
                }
                for (int i : added) {
                    const TRVStyleTemplate& rt = sh_.readTemplates[i];
                    TRVStyleTemplate* a = target.FindById(target[target.IndexOfName(rt.Name)].Id);
                    // Goes from stream id to name to target id: if id 7 is "Body" in the stream
                    // and the target's "Body" has id 3, the result is 3. An unknown id gives -1.
                    auto byReadId = [&](int id) -> int {
                        const TRVStyleTemplate* r = sh_.readTemplates.FindById(id);
                        const TRVStyleTemplate* t = r ? target.FindByName(r->Name) : nullptr;
                        return t ? t->Id : -1;
                    };
                    // A parent that the collection refuses costs only this link; the template
                    // stays without a parent and the insert goes on.
                    try {
                        target.SetParent(*a, byReadId(rt.ParentId));
                    } catch (const ERVStyleTemplateError&) {
                        a->ParentId = -1;
                    }
                    a->NextId = byReadId(rt.NextId);
                }
            }
            return true;
        }
        case RVFDocRecord::StyleTemplateNames:
            if (nested_ || !style_ || !templatesActive()) return true;
            if (sh_.templatesRead || sh_.templateNamesRead) return false;
            // Lines come in pairs of name and id; a last line without a partner is ignored.
            for (int i = 0; i + 1 < h.lines.size(); i += 2)
                sh_.templateNames.emplace_back(DecodeFieldText(h.lines[i], true, 0),
                                               h.lines[i + 1].toInt());
            sh_.templateNamesRead = true;
            {
                QDataStream out(&sh_.templateSource, QIODevice::WriteOnly);
                for (const auto& [name, id] : sh_.templateNames) out << name << id;
            }
            return true;
        case RVFDocRecord::PixelsPerInch:
            // Passed on to each item's ReadRVFLine from here on.
            sh_.streamPPI = line(0).toInt();
            return true;
        default:
            return true;  // layout, marker state, document objects: not applied
    }
}

// Finishes a record after its last data line, or right after the header when it has none. Text was
// inserted line by line already, so a text record without lines adds nothing.
bool TRVFReader::completeRecord(Header& h) {
    if (h.styleNo == rvsDocProperty) return docRecord(h);
    if (h.styleNo == rvsBack) {
        if (h.lines.size() >= 2 && load_ && !nested_ && root_ && options_.Has(rvfoLoadBack)) {
            QByteArray data;
            if (!RVFDecodeDataLine(h.lines[1], h.readType, data)) return false;
            root_->RootProperties.BackgroundImage =
                CreateGraphicFromRawString(data, QString::fromUtf8(h.lines[0]));
        }
        return true;
    }
    if (h.styleNo == rvsCheckpoint) {
        // Only the first line counts, as the checkpoint's name; without lines it stays unnamed.
        if (pending_ && !h.lines.isEmpty())
            pending_->Name = DecodeFieldText(h.lines[0], propUTF8_, 0);
        return true;
    }
    if (h.item && h.item->StyleNo < 0) return insertItem(std::move(h.item), h.paraNo);
    return true;
}

// Tidies up after the loop. After a failure it only discards the waiting checkpoint: items
// inserted before the error remain in the document.
bool TRVFReader::finish(bool ok) {
    if (ok && inserted_ > 0) {
        // a list marker with nothing after it in its paragraph gets an empty text item
        TCustomRVItemInfo* last = t_.GetItem(insertAt - 1);
        if (last->StyleNo == rvsListMarker &&
            (insertAt == t_.ItemCount() || t_.GetItem(insertAt)->IsParaStart())) {
            auto empty = std::make_unique<TRVTextItemInfo>(&t_);
            empty->StyleNo = 0;
            empty->ItemOptions.Include(rvioUnicode);
            empty->ItemOptions.Include(rvioSameAsPrev);
            empty->ParaNo = last->ParaNo;
            t_.Items.insert(t_.Items.begin() + insertAt, std::move(empty));
            ++insertAt;
        }
        // items continuing the first inserted paragraph take its paragraph style
        int first = t_.GetFirstParaItem(firstInserted_);
        int para = t_.GetItem(first)->ParaNo;
        for (int i = first + 1; i < t_.ItemCount() && t_.GetItem(i)->SameAsPrev(); ++i)
            t_.GetItem(i)->ParaNo = para;
    }
    // A checkpoint with no item after it marks the end of the document, if the inserted content
    // reaches that far. This also gives back the end checkpoint taken by runRead when a successful
    // insert adds no items.
    if (ok && insertAt == t_.ItemCount() && !t_.EndCheckpoint && pending_)
        t_.EndCheckpoint = std::move(pending_);
    pending_.reset();
    return ok;
}

// The main loop: each turn reads either a header or one data line of the open record, and the
// first failure ends it. Returns true only if the data ends exactly between two records.
bool TRVFReader::Read() {
    Header h;
    bool inRecord = false, skipping = false, lastCRLF = true;
    TRVDataRootEvents* events = (!nested_ && root_) ? &root_->RootEvents : nullptr;
    int total = int(data_.size());
    // Progress is reported only for top-level reads of more than a million bytes, and only with a
    // handler set.
    bool progress = events && events->IsOnProgressAssigned() && total >= 1000001;
    int lastPercent = 0;
    if (progress) events->DoProgress(rvloRVFRead, rvpstgStarting, 0);
    bool ok = true;
    try {
        while (pos_ < total) {
            if (!inRecord) {
                QByteArray line;
                if (!readLine(line, lastCRLF)) {
                    ok = false;
                    break;
                }
                // A fresh header clears the line number and collected lines of the previous
                // record.
                h = Header();
                if (!parseHeader(line, h)) {
                    ok = false;
                    break;
                }
                if (h.styleNo == rvsVersionInfo) continue;
                if (h.lineCount == 0) {
                    if (!completeRecord(h)) {
                        ok = false;
                        break;
                    }
                    continue;
                }
                bool special = h.styleNo == rvsCheckpoint || h.styleNo == rvsBack ||
                               h.styleNo == rvsDocProperty;
                // Lines of an unknown item, or of one that does not want them, must still be read,
                // since the next header can only be found after them.
                skipping = !special && !(h.item && (h.item->StyleNo >= 0 ||
                                                    h.item->GetBoolValue(rvbpRequiresRVFLines)));
                inRecord = true;
                continue;
            }
            // a data line
            QByteArray line;
            bool isText = h.item && h.item->StyleNo >= 0;
            bool last = h.lineNo == h.lineCount - 1;
            bool hasOptions = version_ >= 1 && subversion_ >= 2;
            // Raw UTF-16 may contain bytes equal to CR, LF or zero, at which readLine would cut
            // it. Hex text has none of these and takes the ordinary path.
            if (isText && hasOptions && (h.options & 8) && h.readType != 3) {
                // Raw text begins right after the header's CR LF; with any other line end the
                // start of the characters is uncertain, so the read fails.
                if (h.lineNo == 0 && !lastCRLF) {
                    ok = false;
                    break;
                }
                if (!readUnicodeLine(line)) {
                    ok = false;
                    break;
                }
                lastCRLF = false;
            } else if (!isText && h.readType == 2 && last) {
                // Only the last line of a record is binary; the lines before it are ordinary text.
                // Like raw UTF-16 it has to follow a full CR LF.
                if (!lastCRLF || !readBinaryLine(line)) {
                    ok = false;
                    break;
                }
                lastCRLF = true;  // the next line starts right after the bytes
            } else if (!readLine(line, lastCRLF)) {
                ok = false;
                break;
            }
            if (!skipping) {
                bool good = true;
                if (isText) {
                    good = textLine(h, line);
                } else if (h.item) {
                    TRVFReadMode mode = rmText;
                    TRVFReadState state = rstData;
                    bool byName = false;
                    good = h.item->ReadRVFLine(line, t_, h.readType, h.lineNo, h.lineCount, h.name,
                                               mode, state, propUTF8_, nameUTF8_, byName,
                                               sh_.streamPPI);
                    // The item may decide midway that it wants no more; its remaining lines are
                    // then consumed without being passed on.
                    if (state == rstSkip) skipping = true;
                } else {
                    // Special records act on all their lines together, so these wait for
                    // completeRecord.
                    h.lines << line;
                }
                if (!good) {
                    ok = false;
                    break;
                }
            }
            if (++h.lineNo == h.lineCount) {
                inRecord = false;
                if (!isText && !completeRecord(h)) {
                    ok = false;
                    break;
                }
            }
            if (progress) {
                // Multiplied in 64 bits: at position 30,000,000 the product is already
                // 3,000,000,000, beyond a 32-bit int.
                int percent = int(qint64(pos_) * 100 / total);
                if (percent != lastPercent)
                    events->DoProgress(rvloRVFRead, rvpstgRunning, lastPercent = percent);
            }
        }
    } catch (const Exception&) {
        // An exception from an item or a style reader ends the read like any other failure, so
        // finish still runs and the caller gets false.
        ok = false;
    }
    if (inRecord) ok = false;  // the stream ended inside a record
    if (progress) events->DoProgress(rvloRVFRead, rvpstgEnding, 0);
    return finish(ok);
}

// ---- entry points ----

namespace {

// Common path of load, insert and append: creates the shared state, makes the reader active,
// reads, and publishes the results on the document.
bool runRead(TRVDocument& doc, const QByteArray& data, int index, bool load, bool append,
             int appendPara) {
    RVFShared shared;
    // With this option a stream without a Units record is taken to be in the target's units, not
    // in pixels.
    if (doc.GetRVFUseUnits() && doc.GetRVStyle()) shared.streamUnits = doc.GetRVStyle()->Units;
    TRVFReader reader(doc, data, shared, load, false);
    // An index outside the document is moved to its nearest end.
    reader.insertAt = qBound(0, index, doc.ItemCount());
    reader.append = append;
    reader.appendParaNo = appendPara;
    TRVFReader* outer = doc.ActiveReader;
    // The RVF helper functions further down find the running reader through this pointer. The
    // previous one is kept and put back, so a read started inside another does not lose it.
    doc.ActiveReader = &reader;
    if (!load && reader.insertAt == doc.ItemCount() && doc.EndCheckpoint)
        reader.SetPendingCheckpoint(std::move(doc.EndCheckpoint));
    if (load) {
        doc.RootProperties.DocProperties.clear();
        for (auto& [n, d] : doc.RootProperties.ExtraDocuments) d->Clear();
    }
    bool ok = reader.Read();
    doc.ActiveReader = outer;
    // Set after a failure too, and replaces the warnings of an earlier read.
    doc.RootProperties.RVFWarnings = shared.warnings;
    if ((shared.templatesRead || shared.templateNamesRead) &&
        doc.RootProperties.UseStyleTemplates &&
        doc.RootProperties.StyleTemplateInsertMode != rvstimIgnoreSourceStyleTemplates)
        doc.RootEvents.ExecuteStyleTemplatesChange();
    return ok;
}

}  // namespace

// The document is emptied before reading, so a failed load does not bring the old content back;
// what was read up to the error stays.
bool LoadRVFFromBytes(TRVDocument& doc, const QByteArray& data) {
    doc.Clear();
    return runRead(doc, data, 0, true, false, -1);
}

bool LoadRVFFromStream(TRVDocument& doc, QIODevice& stream) {
    return LoadRVFFromBytes(doc, stream.readAll());
}

bool LoadRVF(TRVDocument& doc, const QString& fileName) {
    QFile file(fileName);
    // Returns before anything is cleared: a file that cannot be opened leaves the document
    // untouched.
    if (!file.open(QIODevice::ReadOnly)) return false;
    return LoadRVFFromStream(doc, file);
}

bool InsertRVFFromStream(TRVDocument& doc, QIODevice& stream, int index) {
    // an insert at the end takes the document's end checkpoint for its first item
    return runRead(doc, stream.readAll(), index, false, false, -1);
}

// A negative paraNo continues the last paragraph; zero or more starts a new one with that
// paragraph style.
bool AppendRVFFromStream(TRVDocument& doc, QIODevice& stream, int paraNo) {
    return runRead(doc, stream.readAll(), doc.ItemCount(), false, true, paraNo);
}

// Reads a stream embedded in another one, such as an extra document's content, at the end of
// `target`. It works only during an outer read, whose maps, units and warnings it shares, and as a
// nested reader it leaves the style tables alone.
bool RVFReadSubDocument(TCustomRVData& context, const QByteArray& data, TCustomRVData& target) {
    TRVDocument* root = context.GetRootDocument();
    if (!root || !root->ActiveReader) return false;
    RVFShared& sh = root->ActiveReader->Shared();
    // Bounds the recursion, so streams nested inside each other without end cannot exhaust the
    // stack.
    if (sh.depth >= RVFMaxNestingDepth) return false;
    ++sh.depth;
    TRVFReader nested(target, data, sh, false, true);
    nested.insertAt = target.ItemCount();
    TRVFReader* outer = root->ActiveReader;
    // While the inner stream is read, items must reach the inner reader; the outer one takes over
    // again afterwards.
    root->ActiveReader = &nested;
    bool ok = nested.Read();
    root->ActiveReader = outer;
    --sh.depth;
    return ok;
}

// For item code that has no reader at hand. Outside a read there is nowhere to record the warning
// and it is dropped.
void RVFAddWarning(TCustomRVData& rvData, TRVFWarning warning) {
    TRVDocument* root = rvData.GetRootDocument();
    if (root && root->ActiveReader) root->ActiveReader->Shared().warnings.Include(warning);
}

// Lets items translate style numbers they store themselves. Outside a read the number is left
// alone and accepted.
bool RVFMapTextStyle(TCustomRVData& rvData, int& styleNo) {
    TRVDocument* root = rvData.GetRootDocument();
    if (!root || !root->ActiveReader) return true;
    return root->ActiveReader->MapTextStyle(styleNo);
}

bool RVFMapListStyle(TCustomRVData& rvData, int& listNo) {
    TRVDocument* root = rvData.GetRootDocument();
    if (!root || !root->ActiveReader) return true;
    return root->ActiveReader->MapListStyle(listNo);
}

// Checks an image index against the list that the application supplies for this tag. Without a
// handler or a list any index is accepted. With a count of 5, index 4 stays, while 5 becomes 0 if
// the option allows it and otherwise returns false.
bool RVFCheckImageIndex(TCustomRVData& rvData, int listTag, int& index) {
    TRVDocument* root = rvData.GetRootDocument();
    if (!root || !root->RootEvents.OnRVFImageListNeeded) return true;
    std::optional<TRVImageListInfo> list = root->RootEvents.OnRVFImageListNeeded(listTag);
    if (!list || index < list->Count) return true;
    RVFAddWarning(rvData, rvfwConvLargeImageIdx);
    if (!rvData.GetOptions().Has(rvfoConvLargeImageIdxToZero)) return false;
    index = 0;
    return true;
}

// Reading follows the option for saving here, so it must be set as it was when the stream was
// written.
bool RVFPicturesBodyExpected(TCustomRVData& rvData) {
    return rvData.GetOptions().Has(rvfoSavePicturesBody);
}

}  // namespace fxn
