// The XML service of both deliverables: writes the published properties of an object into an
// XML node tree; reading does nothing.
#pragma once

#include <memory>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

// A node of an XML element tree: a name, a text and child elements in order.
class TFxnXmlNode {
public:
    explicit TFxnXmlNode(QString aName = {}, QString aText = {})
        : FName(std::move(aName)), FText(std::move(aText)) {}
    const QString& Name() const { return FName; }
    const QString& Text() const { return FText; }
    void SetText(const QString& aText) { FText = aText; }
    // Appends a child element at the end of the children and answers it.
    TFxnXmlNode& AppendChild(const QString& aName, const QString& aText = {});
    const std::vector<std::unique_ptr<TFxnXmlNode>>& Children() const { return FChildren; }
    const TFxnXmlNode* Child(const QString& aName) const;
    // The element and everything below it as XML text (UTF-8, indented).
    QByteArray ToXml() const;
    // Parses XML text into a node tree; an empty node when the text is not well-formed.
    static TFxnXmlNode FromXml(const QByteArray& aXml, QString* aError = nullptr);

private:
    QString FName;
    QString FText;
    std::vector<std::unique_ptr<TFxnXmlNode>> FChildren;
};

// What run-time type information says of a value: the kinds of the object model.
enum class TFxnTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString,
    tkClassRef,
    tkPointer,
    tkProcedure
};
enum class TFxnFloatType { ftPlain, ftDate, ftTime, ftDateTime };

class IFxnPublishedObject;

// One property (or record field, or array element) and its value.
struct TFxnPropertyValue {
    QString Name;
    TFxnTypeKind Kind = TFxnTypeKind::tkUnknown;
    bool Published = true;
    bool Readable = true;
    // Integers, characters, strings, variants: the value; floats: a double (for dates and times
    // days since 30 December 1899); enumerations: a bool for Boolean, else the member's name.
    QVariant Value;
    TFxnFloatType FloatType = TFxnFloatType::ftPlain;
    // Sets: the members of the base enumeration from the lowest, and which are in the set.
    QStringList SetMembers;
    std::vector<bool> SetContains;
    // Classes: the object (may be absent).
    const IFxnPublishedObject* Object = nullptr;
    // Arrays: the elements; records: the fields.
    std::vector<TFxnPropertyValue> Elements;
};

// An object that lists its properties, in declaration order (inherited ones first): the type
// information C++ does not carry by itself.
class IFxnPublishedObject {
public:
    virtual ~IFxnPublishedObject() = default;
    virtual std::vector<TFxnPropertyValue> PublishedProperties() const = 0;
};

class IFxnServiceXml : public virtual IFxnService {
public:
    virtual void DeserializeObject(IFxnPublishedObject* anObject, TFxnXmlNode& aParentNode) = 0;
    virtual void SerializeObject(const IFxnPublishedObject* anObject, TFxnXmlNode& aParentNode) = 0;
};

class TFxnServiceXml : public TFxnService, public IFxnServiceXml {
public:
    FXN_CLASS_NAME(TFxnServiceXml)

    void inject(container::Container& c);
    // For use outside a container.
    void SetDebugLogging(IFxnServiceDebugLogging* aLog) { FSvcDebugLogging = aLog; }

    void DeserializeObject(IFxnPublishedObject* anObject, TFxnXmlNode& aParentNode) override;
    void SerializeObject(const IFxnPublishedObject* anObject, TFxnXmlNode& aParentNode) override;

private:
    void WriteValue(const QString& aName, const TFxnPropertyValue& aValue, TFxnXmlNode& aNode);
    void Warn(const QString& aText);

    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
};

namespace services_xml {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
