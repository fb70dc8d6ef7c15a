// The logical structure of a tagged document: structure elements made as the pages' marked
// content names them (pagerecord::Mark), kept in the order the content is drawn, which is the
// reading order, and written at the end as the structure tree with its parent tree.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>
#include <QByteArray>
#include <QString>

#include "platform/pagerecord/PageRecord.h"

namespace fxn {

class TPdfDictionary;
class TPdfDocument;
class TPdfObjectMgr;

class TPdfStructure {
public:
    using Step = pagerecord::Mark::Step;

    // Opens marked content on the page of the given index for the element a path names under
    // the document's root: the elements of the path that are open already (same type and key,
    // or any of the type for key 0) go on, the rest are made under them, the last one getting
    // alt as its alternative text when it has none. Returns the content's marked-content id on
    // its page and the element's structure type in type; -1 for an empty path.
    int Open(const std::vector<Step>& path, const QString& alt, int pageIndex, QByteArray& type);
    // A page added (from index 0): its key in the parent tree ("StructParents").
    int PageAdded(int pageIndex);
    // An annotation (its object number) of the page of the given index becomes a kid of the
    // link element last made with the key; returns the annotation's key in the parent tree
    // ("StructParent"), -1 when no such element is open.
    int AttachAnnotation(uint64_t key, int objectNumber, int pageIndex);
    bool Empty() const { return elements_.size() <= 1; }
    // The number of elements made (the root "Document" among them).
    size_t ElementCount() const { return elements_.size(); }

    // Writes the elements as indirect objects of the document, fills treeRoot (the catalog's
    // "StructTreeRoot") with the root element, the parent tree and the role map of the types
    // that are not standard ones, and lets the structure go.
    void Write(TPdfDocument& doc, TPdfDictionary& treeRoot);

private:
    struct Kid {
        int element = -1;  // a child element, or
        int page = -1;     // marked content: its page and id there, or
        int mcid = -1;
        int object = -1;  // an annotation of that page
    };
    // A long document has an element per paragraph: types are held by their index into
    // types_, and the elements are written as their syntax (a dictionary only for those with
    // text, which the encryption must see).
    struct Element {
        uint64_t key = 0;
        int parent = -1;
        int page = -1;  // the page of its first content
        uint16_t type = 0;
        QString alt;
        std::vector<Kid> kids;
    };
    uint16_t TypeIndex(const QByteArray& type);
    std::vector<QByteArray> types_{"Document"};
    std::vector<Element> elements_{Element{}};
    std::vector<int> open_;  // the open path, below the root
    // By page: the element of each marked-content id.
    std::vector<std::vector<int>> pages_;
    // The keys of the parent tree, taken in order by pages and annotations, and which pages
    // and annotations (their elements) have them.
    int nextKey_ = 0;
    std::vector<int> pageKeys_;
    std::vector<std::pair<int, int>> annotations_;  // key, element
    // The link elements by key, the last made of each.
    std::unordered_map<uint64_t, int> links_;
};

}  // namespace fxn
