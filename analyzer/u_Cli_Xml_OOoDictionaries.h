// The configuration file "dictionaries.xcu" of a dictionary extension, as typed elements:
// component-data (name, package, one node), node (name, op, props, nodes), prop (name, type,
// value).
#pragma once

#include <algorithm>
#include <memory>
#include <vector>
#include <QString>

#include "platform/container/Exception.h"

namespace fxn {

FXN_DECLARE_EXCEPTION(EFxnXcuParseError, Exception);

class TXMLPropType {
public:
    QString name;
    QString type;
    QString value;
};

// A list of typed elements in document order.
template <class T>
class TXMLTypedList {
public:
    T& Add() { return Insert(Count()); }
    T& Insert(int anIndex) {
        const auto at = FItems.begin() + std::clamp(anIndex, 0, Count());
        return **FItems.insert(at, std::make_unique<T>());
    }
    int Count() const { return static_cast<int>(FItems.size()); }
    T& operator[](int anIndex) const { return *FItems.at(static_cast<std::size_t>(anIndex)); }

private:
    std::vector<std::unique_ptr<T>> FItems;
};

class TXMLPropTypeList : public TXMLTypedList<TXMLPropType> {};
class TXMLNodeType;
class TXMLNodeTypeList : public TXMLTypedList<TXMLNodeType> {};

class TXMLNodeType {
public:
    QString name;
    QString op;
    TXMLPropTypeList prop;
    TXMLNodeTypeList node;
    // The value of the first prop of that name; empty when there is none.
    QString PropValue(const QString& aName) const;
};

class TXMLComponentdataType {
public:
    QString name;
    QString package;
    // The document element's node; absent when the file has none.
    std::unique_ptr<TXMLNodeType> node;
};

// Parses the text (the "oor:" prefixes already removed) and answers its document element.
// Raises EFxnXcuParseError for text that is not well-formed XML, holds a document type
// declaration, nests deeper than kMaxXcuDepth or has a document element other than
// "component-data".
std::unique_ptr<TXMLComponentdataType> BindComponentData(const QString& aText);
inline constexpr int kMaxXcuDepth = 64;

}  // namespace fxn
