// The logical structure of a tagged document: structure elements made as the pages' marked
// content names them (pagerecord::Mark), kept in the order the content is drawn, which is the
// reading order, and written at the end as the structure tree with its parent tree.
#pragma once

#include <cstdint>
#include <deque>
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
    // A long document has an element per paragraph: an element holds its parent, first page
    // and type (an index into types_), its kids are records of one list in the order they came
    // (grouped by parent when written; both lists deques, which grow without copying or spare
    // room), its alternative text is kept aside, and the elements
    // are written ahead one by one at the end (TPdfAheadStore) rather than held as objects.
    struct Element {
        int parent = -1;
        int page = -1;  // the page of its first content
        uint16_t type = 0;
    };
    struct Kid {
        enum Kind : uint8_t { Child, Content, Annotation };
        int parent = -1;
        int value = -1;  // the child element, the marked-content id or the annotation's object
        int page = -1;   // the page of the content or annotation
        Kind kind = Child;
    };
    uint16_t TypeIndex(const QByteArray& type);
    std::vector<QByteArray> types_{"Document"};
    std::deque<Element> elements_{Element{}};
    std::deque<Kid> kids_;
    std::unordered_map<int, QString> alts_;
    std::vector<std::pair<int, uint64_t>> open_;  // the open path below the root, with keys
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
