// Rich-text output: the header and footer copies of a save (RTF and DOCX). A header or footer
// document that uses the main style collection is written as it is; one with a style collection
// of its own is copied into a document of the main one, its styles merged into the main
// collection (equal styles shared, the others appended) and its items renumbered. When the copies
// are destroyed, the styles added to the main collection are removed again, whatever happened
// in between.
#pragma once

#include <memory>
#include <vector>

#include "richtext/RVData.h"

namespace fxn {

class TRVHFCopies {
public:
    explicit TRVHFCopies(TRVDocument& main);
    ~TRVHFCopies();
    TRVHFCopies(const TRVHFCopies&) = delete;
    TRVHFCopies& operator=(const TRVHFCopies&) = delete;

    // Prepares the slot documents in slot order (header, footer, first-page header, first-page
    // footer, even-pages header, even-pages footer; null for an empty slot). Throws
    // ERichViewError when a slot's style templates do not agree with the main document's.
    void Prepare(const std::vector<TCustomRVData*>& slotDocs);
    // The document to write for a slot (null when the slot is empty).
    TCustomRVData* Slot(int k) const {
        return k >= 0 && k < int(docs_.size()) ? docs_[size_t(k)] : nullptr;
    }

private:
    TCustomRVData* copy(TCustomRVData& slot);

    TRVDocument& main_;
    size_t textCount_, paraCount_, listCount_;
    std::vector<std::unique_ptr<TRVSubData>> copies_;
    std::vector<TCustomRVData*> docs_;
};

}  // namespace fxn
