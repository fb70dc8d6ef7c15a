// Documents: item list operations, effective styles, hidden content, checkpoints, root access.
#include "richtext/RVData.h"

#include <algorithm>
#include <cmath>

namespace fxn {

// Divides the value by the number of units in an inch and multiplies by the 1440 twips of an inch:
// 12 points give 12 * 1440 / 72 = 240, 48 pixels at 96 per inch give 720. Inches need no case of
// their own, as perInch starts at 1.
qint64 TRVDocParameters::ToTwips(double value, int pixelsPerInch) const {
    double perInch = 1;
    switch (Units) {
        case rvuCentimeters:
            perInch = 2.54;
            break;
        case rvuMillimeters:
            perInch = 25.4;
            break;
        case rvuPicas:
            perInch = 6;
            break;
        case rvuPixels:
            // A resolution of zero or less falls back to 96, which keeps the division below away
            // from zero.
            perInch = pixelsPerInch > 0 ? pixelsPerInch : 96;
            break;
        case rvuPoints:
            perInch = 72;
            break;
        default:
            break;
    }
    const double t = value * 1440.0 / perInch;
    // The bound also keeps the cast within qint64. Infinity is caught by the finite test first, so
    // it gives 0 and not the bound.
    return std::isfinite(t) ? qint64(std::nearbyint(std::clamp(t, -1e9, 1e9))) : 0;
}

TRVSaveProgress::TRVSaveProgress(TRVDataRootEvents* events, TRVLongOperation operation, int span)
    : operation_(operation), span_(span) {
    // Leaving events_ null turns Step and the destructor into no-ops. It also means Step divides
    // by span_ only when that is above 1000.
    if (!events || !events->IsOnProgressAssigned() || span <= 1000) return;
    events_ = events;
    events_->DoProgress(operation_, rvpstgStarting, 0);
}

TRVSaveProgress::~TRVSaveProgress() {
    if (!events_) return;
    // A destructor is noexcept by default, so an exception leaving it would end the program even
    // when the walk finished normally.
    try {
        events_->DoProgress(operation_, rvpstgEnding, 0);
    } catch (...) {
        // A handler's failure must not escape a walk that is already unwinding.
    }
}

void TRVSaveProgress::Step(int position) {
    if (!events_) return;
    // Adding half the span rounds to the nearest percent: with a span of 2000, position 1010 gives
    // 102000 / 2000 = 51 and position 1009 gives 50. The 64-bit product keeps long documents from
    // overflowing.
    const int percent = int((qint64(position) * 100 + span_ / 2) / span_);
    // lastPercent_ starts at 0, so steps that still round to 0 report nothing; the constructor has
    // already reported 0.
    if (percent != lastPercent_)
        events_->DoProgress(operation_, rvpstgRunning, lastPercent_ = percent);
}

void TRVDataRootEvents::WriteHyperlink(const QString& id, TCustomRVData& rvData, int itemNo,
                                       TRVSaveFormat format, QString& target, QString& extras) {
    TCustomRVItemInfo* item = rvData.GetItem(itemNo);
    // The defaults go in before the handler runs, so it sees the item's tag and hint and may leave
    // either as it is.
    target = item->Tag;
    extras = item->Hint;
    if (OnWriteHyperlink) OnWriteHyperlink(id, rvData, itemNo, format, target, extras);
}

void TRVDataRootEvents::ReadHyperlink(TCustomRVData& rvData, const QString& target,
                                      const QString& extras, TRVLoadFormat format, int& styleNo,
                                      QString& tag, QString& itemName) {
    tag = target;
    if (OnReadHyperlink) OnReadHyperlink(rvData, target, extras, format, styleNo, tag, itemName);
    // Runs after the handler, so a plain bullet or picture style becomes its hot counterpart
    // whether the reader or the handler chose it. Other style numbers pass through.
    if (styleNo == rvsBullet) styleNo = rvsHotspot;
    if (styleNo == rvsPicture) styleNo = rvsHotPicture;
}

// Defined here and not in the class, because the unique_ptr members need TRVSubData complete, and
// the header only declares it at that point.
TRVDataRootProperties::TRVDataRootProperties() = default;
TRVDataRootProperties::~TRVDataRootProperties() = default;

TCustomRVData::~TCustomRVData() = default;

// A negative paraNo joins the last item's line only if there is one and neither item is
// full-width. Otherwise a new line starts in the last item's paragraph style, or style 0 in an
// empty document: a full-width item added with -1 after text of ParaNo 3 starts its own line with
// ParaNo 3.
TCustomRVItemInfo& TCustomRVData::AddItem(std::unique_ptr<TCustomRVItemInfo> item, int paraNo) {
    if (paraNo < 0 && !Items.empty() && !Items.back()->GetBoolValue(rvbpFullWidth) &&
        !item->GetBoolValue(rvbpFullWidth)) {
        item->ParaNo = Items.back()->ParaNo;
        item->SetSameAsPrev(true);
    } else {
        item->ParaNo = paraNo < 0 ? (Items.empty() ? 0 : Items.back()->ParaNo) : paraNo;
        item->ItemOptions.Exclude(rvioSameAsPrev);
    }
    // Sub-documents find their style, root and options through Parent, so the link is set as the
    // item enters the document, and before the move empties the pointer.
    for (TCustomRVData* sub : item->GetSubRVDataList()) sub->Parent = this;
    Items.push_back(std::move(item));
    return *Items.back();
}

TCustomRVItemInfo& TCustomRVData::AddText(const QString& text, int styleNo, int paraNo) {
    auto item = std::make_unique<TRVTextItemInfo>(this);
    item->StyleNo = styleNo;
    item->ItemText = text;
    item->ItemOptions.Include(rvioUnicode);
    return AddItem(std::move(item), paraNo);
}

void TCustomRVData::Clear() {
    Items.clear();
    EndCheckpoint.reset();
}

// The count is clipped to what is left: with 5 items, first 3 and count 10 remove two.
// EndCheckpoint stays, unlike in Clear.
void TCustomRVData::DeleteItems(int first, int count) {
    if (first < 0 || count <= 0 || first >= ItemCount()) return;
    count = qMin(count, ItemCount() - first);
    Items.erase(Items.begin() + first, Items.begin() + first + count);
}

TCustomRVData* TCustomRVData::GetAbsoluteRootData() {
    TCustomRVData* d = this;
    while (d->Parent) d = d->Parent;
    return d;
}
const TCustomRVData* TCustomRVData::GetAbsoluteRootData() const {
    const TCustomRVData* d = this;
    while (d->Parent) d = d->Parent;
    return d;
}

// Climbs the parents until TRVDocument's override answers with itself. A chain that ends in
// another kind of document gives null, so the accessors built on this test for it.
TRVDocument* TCustomRVData::GetRootDocument() {
    return Parent ? Parent->GetRootDocument() : nullptr;
}

TRVStyle* TCustomRVData::GetRVStyle() const {
    return Parent ? Parent->GetRVStyle() : nullptr;
}

TRVDataRootProperties* TCustomRVData::GetRootProperties() {
    TRVDocument* root = GetRootDocument();
    return root ? &root->RootProperties : nullptr;
}

TRVDataRootEvents* TCustomRVData::GetRootEvents() {
    TRVDocument* root = GetRootDocument();
    return root ? &root->RootEvents : nullptr;
}

TRVFOptions TCustomRVData::GetOptions() const {
    const TRVDocument* root = GetRootDocument();
    return root ? root->RootProperties.RVFOptions : RVFOptionsOfEditors;
}

TRVDocParameters* TCustomRVData::GetDocParameters() {
    TRVDataRootProperties* p = GetRootProperties();
    return p ? &p->DocParameters : nullptr;
}

// Resolves rvsDefStyle to the default style of the item's paragraph, or to 0 when that has none.
// Other numbers come back unchecked, so callers test the range before indexing TextStyles.
int TCustomRVData::GetActualTextStyle(const TCustomRVItemInfo& item) const {
    int s = item.StyleNo;
    if (s != rvsDefStyle) return s;
    const TRVStyle* st = GetRVStyle();
    if (st && item.ParaNo >= 0 && item.ParaNo < int(st->ParaStyles.size())) {
        int def = st->ParaStyles[size_t(item.ParaNo)].DefStyleNo;
        if (def >= 0) return def;
    }
    return 0;
}

int TCustomRVData::GetActualStyle(TCustomRVItemInfo& item) {
    if (item.StyleNo < 0) return item.StyleNo;
    int s = GetActualTextStyle(item);
    const TRVStyle* st = GetRVStyle();
    const TRVDocument* root = GetRootDocument();
    if (st && root && root->RootProperties.UseStyleTemplates) {
        int mapped = st->GetStyleFromStyleTemplate(s, item.ParaNo);
        if (mapped != s) {
            // Storing the mapped number changes the item, which is why it is not const here. An
            // rvsDefStyle item keeps its marker, so it goes on following its paragraph's default.
            if (item.StyleNo != rvsDefStyle) item.StyleNo = mapped;
            s = mapped;
        }
    }
    return s;
}

// Item 0 ends the search even if it is not marked as a paragraph start. The given number must be
// valid.
int TCustomRVData::GetFirstParaItem(int itemNo) const {
    while (itemNo > 0 && !GetItem(itemNo)->IsParaStart()) --itemNo;
    return itemNo;
}

int TCustomRVData::GetLastParaItem(int itemNo) const {
    while (itemNo + 1 < ItemCount() && !GetItem(itemNo + 1)->IsParaStart()) ++itemNo;
    return itemNo;
}

QByteArray TCustomRVData::GetItemTextA(int itemNo) const {
    return GetItem(itemNo)->ItemText.toUtf8();
}

// Charset 204 gives 1251, for example. An unlisted charset or a style number out of range gives
// the style's DefCodePage, and a document without a style gives 0.
int TCustomRVData::GetStyleCodePage(int styleNo) const {
    const TRVStyle* st = GetRVStyle();
    if (!st) return 0;
    if (styleNo >= 0 && styleNo < int(st->TextStyles.size())) {
        // charsets of the common Windows code pages
        switch (st->TextStyles[size_t(styleNo)].Charset) {
            case 238:
                return 1250;
            case 204:
                return 1251;
            case 0:
                return 1252;
            case 161:
                return 1253;
            case 162:
                return 1254;
            case 177:
                return 1255;
            case 178:
                return 1256;
            case 186:
                return 1257;
            default:
                break;
        }
    }
    return st->DefCodePage;
}

int TCustomRVData::GetItemCodePage(int itemNo) const {
    return GetStyleCodePage(GetActualTextStyle(*GetItem(itemNo)));
}

TRVVAlign TCustomRVData::GetItemVAlign(int itemNo) const {
    auto* r = dynamic_cast<const TRVRectItemInfo*>(GetItem(itemNo));
    return r ? r->VAlign : rvvaBaseline;
}

bool TCustomRVData::IsHiddenItem(int itemNo) const {
    const TCustomRVItemInfo* item = GetItem(itemNo);
    if (item->StyleNo >= 0) {
        const TRVStyle* st = GetRVStyle();
        int s = GetActualTextStyle(*item);
        return st && s >= 0 && s < int(st->TextStyles.size()) &&
               st->TextStyles[size_t(s)].Options.Has(rvteoHidden);
    }
    // A list marker has no visibility of its own: it is hidden when nothing follows it on its line
    // or when the items that follow there are all hidden. A marker before hidden text and a
    // visible picture is visible.
    if (item->StyleNo == rvsListMarker) {
        int i = itemNo + 1;
        if (i >= ItemCount() || !GetItem(i)->SameAsPrev()) return true;
        for (; i < ItemCount() && GetItem(i)->SameAsPrev(); ++i)
            if (!IsHiddenItem(i)) return false;
        return true;
    }
    auto* nt = dynamic_cast<const TRVNonTextItemInfo*>(item);
    return nt && nt->Hidden;
}

bool TCustomRVData::IsHiddenParaEnd(int itemNo) const {
    return IsHiddenItem(GetLastParaItem(itemNo));
}

TRVBiDiMode TCustomRVData::GetParaBiDiMode(int paraNo) const {
    const TRVStyle* st = GetRVStyle();
    if (st && paraNo >= 0 && paraNo < int(st->ParaStyles.size()))
        return st->ParaStyles[size_t(paraNo)].BiDiMode;
    return rvbdUnspecified;
}

// A direction set in the text style wins over the paragraph's; non-text items take the paragraph's
// directly.
TRVBiDiMode TCustomRVData::GetItemBiDiMode(int itemNo) const {
    const TCustomRVItemInfo* item = GetItem(itemNo);
    const TRVStyle* st = GetRVStyle();
    if (item->StyleNo >= 0 && st) {
        int s = GetActualTextStyle(*item);
        if (s >= 0 && s < int(st->TextStyles.size()) &&
            st->TextStyles[size_t(s)].BiDiMode != rvbdUnspecified)
            return st->TextStyles[size_t(s)].BiDiMode;
    }
    return GetParaBiDiMode(item->ParaNo);
}

int TCustomRVData::GetPixelsPerInch() const {
    const TRVDocument* root = GetRootDocument();
    return root ? root->RootProperties.DocumentPixelsPerInch : 96;
}

// The pointers stay owned by the items and the document, so they must not be kept after items are
// deleted.
std::vector<TRVCPInfo*> TCustomRVData::GetCheckpoints() const {
    std::vector<TRVCPInfo*> out;
    for (const auto& item : Items)
        if (item->Checkpoint) out.push_back(item->Checkpoint.get());
    if (EndCheckpoint) out.push_back(EndCheckpoint.get());
    return out;
}

// With duplicate names the first in document order wins. The comparison is case-sensitive.
TRVCPInfo* TCustomRVData::FindCheckpointByName(const QString& name) const {
    for (TRVCPInfo* cp : GetCheckpoints())
        if (cp->Name == name) return cp;
    return nullptr;
}

// Passes the question up the parents, so a document nested inside a note gets that note's text.
QString TCustomRVData::GetNoteText() const {
    return Parent ? Parent->GetNoteText() : QString();
}

QString TRVNoteData::GetNoteText() const {
    auto* note = dynamic_cast<const TRVLabelItemInfo*>(OwnerItem);
    return note ? note->Text : QString();
}

void TCustomRVData::SetRVFUseUnits(bool on) {
    if (Parent) return Parent->SetRVFUseUnits(on);
    if (TRVDataRootProperties* p = GetRootProperties()) p->UseUnits = on;
}

bool TCustomRVData::GetRVFUseUnits() const {
    const TRVDocument* root = GetRootDocument();
    return root && root->RootProperties.UseUnits;
}

void TCustomRVData::ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi) {
    for (auto& item : Items) item->ConvertToDifferentUnits(from, to, ppi);
}

// Each map is indexed by the old number and holds the new one: with textMap {0, 0, 1}, style 2
// becomes 1 and style 3, beyond the map, stays. Run it once per renumbering, since a second pass
// would map the new numbers again.
void TCustomRVData::ChangeStyles(const std::vector<int>& textMap, const std::vector<int>& paraMap,
                                 const std::vector<int>& listMap) {
    for (auto& item : Items) {
        // rvsDefStyle is a marker and not an index, so it is never mapped.
        if (item->StyleNo >= 0 && item->StyleNo != rvsDefStyle &&
            item->StyleNo < int(textMap.size()))
            item->StyleNo = textMap[size_t(item->StyleNo)];
        if (item->ParaNo >= 0 && item->ParaNo < int(paraMap.size()))
            item->ParaNo = paraMap[size_t(item->ParaNo)];
        item->UpdateStyles(textMap, paraMap, listMap);
        for (TCustomRVData* sub : item->GetSubRVDataList())
            sub->ChangeStyles(textMap, paraMap, listMap);
    }
}

}  // namespace fxn
