// The structure tree of a tagged document, made as the marked content comes.
#include "pdf/PdfStructure.h"

#include <algorithm>
#include <memory>

#include "pdf/PdfDocument.h"
#include "pdf/PdfObjects.h"

namespace fxn {

namespace {

// The standard structure types; any other gets a role map entry to "P" (or "Span" inline).
bool IsStandardType(const QByteArray& type) {
    // The comparison is exact, so "h1" is not standard and gets a role map entry.
    static const char* const kTypes[] = {
        "Document", "Part",    "Art",   "Sect",      "Div",     "BlockQuote", "Caption",
        "TOC",      "TOCI",    "Index", "NonStruct", "Private", "P",          "H",
        "H1",       "H2",      "H3",    "H4",        "H5",      "H6",         "L",
        "LI",       "Lbl",     "LBody", "Table",     "TR",      "TH",         "TD",
        "THead",    "TBody",   "TFoot", "Span",      "Quote",   "Note",       "Reference",
        "BibEntry", "Code",    "Link",  "Annot",     "Ruby",    "RB",         "RT",
        "RP",       "Warichu", "WT",    "WP",        "Figure",  "Formula",    "Form"};
    return std::any_of(std::begin(kTypes), std::end(kTypes),
                       [&](const char* t) { return type == t; });
}

// A structure type as a PDF name: letters, digits and a few marks only (anything else would
// need escaping and is no type a reader knows).
QByteArray NameOf(const QByteArray& type) {
    // "my type#1" becomes "mytype1", and types that reduce to the same name are one type from then
    // on. A type with no usable character becomes "NonStruct".
    QByteArray name;
    for (char c : type)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-' || c == '.')
            name += c;
    return name.isEmpty() ? QByteArrayLiteral("NonStruct") : name.left(127);
}

}  // namespace

// Indexes stay valid until Write resets the table, as names are only appended; index 0 is
// "Document", which the root element has by default.
uint16_t TPdfStructure::TypeIndex(const QByteArray& type) {
    const QByteArray name = NameOf(type);
    for (size_t k = 0; k < types_.size(); ++k)
        if (types_[k] == name) return uint16_t(k);
    if (types_.size() >= 0xFFFF)
        return uint16_t(std::find(types_.begin(), types_.end(), QByteArrayLiteral("NonStruct")) -
                        types_.begin());
    types_.push_back(name);
    return uint16_t(types_.size() - 1);
}

// Compares the path with the open elements from the top, closes those below the first difference
// and makes the rest. With Table 5, TR 6, TD 7 open, the path Table 5, TR 6, TD 8 keeps two
// elements and adds one TD under the same row.
int TPdfStructure::Open(const std::vector<Step>& path, const QString& alt, int pageIndex,
                        QByteArray& type) {
    if (path.empty() || pageIndex < 0) return -1;
    size_t depth = 0;
    while (depth < path.size() && depth < open_.size()) {
        const Element& e = elements_[size_t(open_[depth].first)];
        const Step& s = path[depth];
        // types_ holds cleaned names, so the step's type is cleaned before comparing. Key 0
        // accepts whichever element of the type is open at this depth.
        if (types_[e.type] != NameOf(s.type) || (s.key != 0 && open_[depth].second != s.key)) break;
        ++depth;
    }
    // Elements cut off here are closed for good: a later path with the same key makes a new
    // element, since only open_ is searched.
    open_.resize(depth);
    for (; depth < path.size(); ++depth) {
        const int parent = open_.empty() ? 0 : open_.back().first;
        const int index = int(elements_.size());
        // Each new element, ancestors included, takes this page as its first; Write refers to
        // content on that page by its bare id.
        elements_.push_back({parent, pageIndex, TypeIndex(path[depth].type)});
        kids_.push_back({parent, index, -1, Kid::Child});
        open_.push_back({index, path[depth].key});
        // A later link with the same key replaces the earlier one, so annotations attach to the
        // newest.
        if (types_[elements_.back().type] == "Link") links_[path[depth].key] = index;
    }
    const int leaf = open_.back().first;
    // The first alternative text stays when an element goes on with another one.
    if (!alt.isEmpty() && !alts_.count(leaf)) alts_[leaf] = alt;
    if (pages_.size() <= size_t(pageIndex)) pages_.resize(size_t(pageIndex) + 1);
    std::vector<int>& ids = pages_[size_t(pageIndex)];
    // The id is the position in the page's list, so ids run from 0 without gaps, as the arrays of
    // the parent tree need.
    const int mcid = int(ids.size());
    ids.push_back(leaf);
    kids_.push_back({leaf, mcid, pageIndex, Kid::Content});
    type = types_[elements_[size_t(leaf)].type];
    return mcid;
}

int TPdfStructure::PageAdded(int pageIndex) {
    if (pageIndex < 0) return -1;
    if (pageKeys_.size() <= size_t(pageIndex)) pageKeys_.resize(size_t(pageIndex) + 1, -1);
    // Pages and annotations draw on one counter: a page, an annotation and another page get 0, 1
    // and 2.
    pageKeys_[size_t(pageIndex)] = nextKey_++;
    return pageKeys_[size_t(pageIndex)];
}

int TPdfStructure::AttachAnnotation(uint64_t key, int objectNumber, int pageIndex) {
    // links_ also keeps closed elements, so an annotation can be attached after the link's content
    // has ended.
    const auto it = links_.find(key);
    if (it == links_.end() || pageIndex < 0 || objectNumber <= 0) return -1;
    kids_.push_back({it->second, objectNumber, pageIndex, Kid::Annotation});
    annotations_.push_back({nextKey_, it->second});
    return nextKey_++;
}

// Writes the elements first, then the tree root's entries and the parent tree, and finally resets
// everything. treeRoot needs its object number beforehand, as the root element refers to it.
void TPdfStructure::Write(TPdfDocument& doc, TPdfDictionary& treeRoot) {
    TPdfXref* xref = doc.Xref();
    const std::vector<TPdfPage*>& pages = doc.RawPages();
    const auto ref = [](int number) { return QByteArray::number(number) + " 0 R"; };
    // Yields -1 for a page outside the document's list; the callers leave out references to such a
    // page.
    const auto pageOf = [&](int page) {
        return page >= 0 && page < int(pages.size()) ? pages[size_t(page)]->ObjectNumber() : -1;
    };
    // The kids of each element, in the order they came: counted per parent, then placed.
    std::vector<int> start(elements_.size() + 1, 0), order(kids_.size());
    // With two elements and kids of parents 0, 1, 0, start becomes 0, 2, 3 and order 0, 2, 1:
    // element 0 owns places 0 and 1, element 1 place 2.
    for (const Kid& kid : kids_) ++start[size_t(kid.parent) + 1];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    {
        // Filling moves the positions on, so it uses a copy; start is still needed for the ranges
        // below.
        std::vector<int> next(start.begin(), start.end() - 1);
        for (size_t k = 0; k < kids_.size(); ++k)
            order[size_t(next[size_t(kids_[k].parent)]++)] = int(k);
    }
    // The elements take the next numbers in their order, so that parents and kids can name
    // each other before they are registered; the root's parent is the tree root. Each is
    // written ahead and freed at once.
    const int first = xref->ItemCount();
    // Holds only while nothing else is registered during the loop: with 40 items at the start,
    // element 3 must become object 43.
    const auto numberOf = [&](int element) { return first + element; };
    for (size_t k = 0; k < elements_.size(); ++k) {
        const Element& e = elements_[k];
        const QByteArray& type = types_[e.type];
        const int page = pageOf(e.page);
        QByteArray kids = "[";
        for (int at = start[k]; at < start[k + 1]; ++at) {
            const Kid& kid = kids_[size_t(order[size_t(at)])];
            if (kids.size() > 1) kids += ' ';
            // An element with id 2 on its own page and id 0 on a later one gets the bare number 2
            // followed by an MCR dictionary naming the other page.
            if (kid.kind == Kid::Child)
                kids += ref(numberOf(kid.value));
            else if (kid.kind == Kid::Annotation && pageOf(kid.page) > 0)
                kids +=
                    "<</Type/OBJR/Obj " + ref(kid.value) + "/Pg " + ref(pageOf(kid.page)) + ">>";
            else if (kid.kind == Kid::Content && kid.page == e.page)
                kids += QByteArray::number(kid.value);
            else if (kid.kind == Kid::Content && pageOf(kid.page) > 0)
                // content on a later page than the element's first
                kids += "<</Type/MCR/Pg " + ref(pageOf(kid.page)) + "/MCID " +
                        QByteArray::number(kid.value) + ">>";
        }
        kids += ']';
        auto d = std::make_unique<TPdfDictionary>(xref);
        d->AddItem("Type", "StructElem");
        d->AddItem("S", std::make_unique<TPdfName>(type));
        d->AddItem("P", std::make_unique<TPdfRawText>(
                            ref(e.parent >= 0 ? numberOf(e.parent) : treeRoot.ObjectNumber())));
        if (page > 0) d->AddItem("Pg", std::make_unique<TPdfRawText>(ref(page)));
        // Heading cells head their column.
        if (type == "TH")
            d->AddItem("A", std::make_unique<TPdfRawText>("<</O/Table/Scope/Column>>"));
        const auto alt = alts_.find(int(k));
        if (alt != alts_.end()) d->AddItemTextString("Alt", alt->second);
        d->AddItem("K", std::make_unique<TPdfRawText>(kids));
        TPdfDictionary* registered = xref->Register(std::move(d));
        // References already written rely on the predicted number, so a different one would make
        // them point at wrong objects.
        if (registered->ObjectNumber() != numberOf(int(k)))
            throw EPdfInvalidOperation(QStringLiteral("TPdfStructure.Write"));
        registered->WriteAhead(&doc);
        xref->FreeWrittenAhead(registered->ObjectNumber());
    }
    // The kid records are needed no more, and their memory goes before the parent tree is built.
    kids_ = {};
    order = {};
    QByteArrayList roles;
    // types_ has no duplicates, so each role appears once.
    for (const QByteArray& type : types_)
        if (!IsStandardType(type)) roles << type;
    treeRoot.AddItem("Type", "StructTreeRoot");
    treeRoot.AddItem("K", std::make_unique<TPdfRawText>(ref(numberOf(0))));
    // The parent tree, by key: each page's (the element of each of its marked-content ids) and
    // each annotation's (its link element).
    std::vector<std::pair<int, QByteArray>> entries;
    for (size_t p = 0; p < pageKeys_.size() && p < pages.size(); ++p) {
        // -1 marks a page that was never given a key. A page with a key but no marked content
        // still gets an empty array.
        if (pageKeys_[p] < 0) continue;
        QByteArray ids = "[";
        if (p < pages_.size())
            for (size_t k = 0; k < pages_[p].size(); ++k) {
                if (k > 0) ids += ' ';
                ids += ref(numberOf(pages_[p][k]));
            }
        entries.push_back({pageKeys_[p], ids + ']'});
    }
    // An annotation's key leads to a single reference, a page's key to an array.
    for (const auto& [key, element] : annotations_)
        entries.push_back({key, ref(numberOf(element))});
    // A number tree needs rising keys, but pages were collected before annotations: keys 0, 2 and
    // then 1 become 0, 1, 2.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray nums = "<</Nums[";
    for (const auto& [key, value] : entries) nums += QByteArray::number(key) + ' ' + value + '\n';
    nums += "]>>";
    treeRoot.AddItem("ParentTree", xref->Register(std::make_unique<TPdfRawText>(nums)));
    // The counter is already past the keys handed out, so it is the next free one.
    treeRoot.AddItem("ParentTreeNextKey", nextKey_);
    if (!roles.isEmpty()) {
        auto roleMap = std::make_unique<TPdfDictionary>(xref);
        for (const QByteArray& role : roles) roleMap->AddItem(role, "P");
        treeRoot.AddItem("RoleMap", std::move(roleMap));
    }
    // Restores the starting state with the root alone at index 0, so Empty holds again and a new
    // structure can begin.
    types_ = {"Document"};
    elements_ = {Element{}};
    kids_.clear();
    alts_.clear();
    open_.clear();
    pages_.clear();
    pageKeys_.clear();
    annotations_.clear();
    links_.clear();
    nextKey_ = 0;
}

}  // namespace fxn
