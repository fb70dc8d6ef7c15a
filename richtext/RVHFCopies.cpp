/*
 * Gives each header or footer slot a document whose style numbers are valid in the main document's
 * collection. The constructor notes the sizes of the three main style lists, Prepare fills docs_
 * slot by slot, and the destructor cuts the lists back to those sizes. New styles must therefore
 * go to the end of the lists, and the object has to outlive the writing of its copies, which it
 * owns in copies_. Slots that need no copy are handed out as the caller's own documents.
 */
#include "richtext/RVHFCopies.h"

namespace fxn {

namespace {

template <typename T>
std::vector<int> mergeStyles(std::vector<T>& into, const std::vector<T>& from) {
    // map[i] is the place in into of from[i]. With into {A, B} and from {B, C} the map is {1, 2}
    // and C is appended; two equal new styles share one entry, as the search also sees those just
    // added.
    std::vector<int> map;
    map.reserve(from.size());
    for (const T& s : from) {
        int found = -1;
        for (size_t i = 0; i < into.size() && found < 0; ++i)
            if (into[i].IsEqual(s)) found = int(i);
        if (found < 0) {
            into.push_back(s);
            found = int(into.size()) - 1;
        }
        map.push_back(found);
    }
    return map;
}

// Sub-documents of copied items belong to the document that holds the copies.
void adopt(TCustomRVData& data) {
    for (auto& item : data.Items)
        for (TCustomRVData* sub : item->GetSubRVDataList())
            if (sub) {
                sub->Parent = &data;
                adopt(*sub);
            }
}

}  // namespace

TRVHFCopies::TRVHFCopies(TRVDocument& main) : main_(main) {
    TRVStyle& st = *main.GetRVStyle();
    textCount_ = st.TextStyles.size();
    paraCount_ = st.ParaStyles.size();
    listCount_ = st.ListStyles.size();
}

TRVHFCopies::~TRVHFCopies() {
    TRVStyle& st = *main_.GetRVStyle();
    if (st.TextStyles.size() > textCount_) st.TextStyles.resize(textCount_);
    if (st.ParaStyles.size() > paraCount_) st.ParaStyles.resize(paraCount_);
    if (st.ListStyles.size() > listCount_) st.ListStyles.resize(listCount_);
}

void TRVHFCopies::Prepare(const std::vector<TCustomRVData*>& slotDocs) {
    docs_.clear();
    for (TCustomRVData* slot : slotDocs)
        docs_.push_back(slot && !slot->IsEmpty() ? copy(*slot) : nullptr);
}

TCustomRVData* TRVHFCopies::copy(TCustomRVData& slot) {
    TRVStyle& mainStyle = *main_.GetRVStyle();
    TRVStyle* own = slot.GetRVStyle();
    if (!own || own == &mainStyle) return &slot;
    const bool mainUses = main_.RootProperties.UseStyleTemplates;
    if (mainUses && &own->Templates() != &mainStyle.Templates())
        throw ERichViewError(
            QStringLiteral("Headers/footers must use StyleTemplates of the main document"));
    const TRVDocument* slotRoot = slot.GetRootDocument();
    const bool slotUses = slotRoot ? slotRoot->RootProperties.UseStyleTemplates : mainUses;
    if (slotUses != mainUses)
        throw ERichViewError(QStringLiteral(
            "Headers/footers and main document have mismatched values of UseStyleTemplates "
            "and/or StyleTemplateInsertMode"));
    auto doc = std::make_unique<TRVSubData>(&main_);
    for (const auto& item : slot.Items) doc->Items.push_back(item->Clone());
    adopt(*doc);
    const std::vector<int> textMap = mergeStyles(mainStyle.TextStyles, own->TextStyles);
    const std::vector<int> paraMap = mergeStyles(mainStyle.ParaStyles, own->ParaStyles);
    const std::vector<int> listMap = mergeStyles(mainStyle.ListStyles, own->ListStyles);
    // The cloned items carry the slot's own style numbers until this call gets the three maps.
    doc->ChangeStyles(textMap, paraMap, listMap);
    copies_.push_back(std::move(doc));
    return copies_.back().get();
}

}  // namespace fxn
