// The XML service of both deliverables.
#include "core/base/Fxn.Services.Xml.h"

#include <QDateTime>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace fxn {

// Builds, writes and parses trees of XML elements, and turns an object's listed properties into
// such a tree. SerializeObject walks the property list and hands each accepted entry to
// WriteValue, which appends a child node and calls itself for array elements and record fields, or
// SerializeObject again for a nested object. ToXml and FromXml convert between a tree and text.
// Children are held through unique_ptr, so the reference AppendChild returns stays valid when
// later siblings make the vector grow.
TFxnXmlNode& TFxnXmlNode::AppendChild(const QString& aName, const QString& aText) {
    FChildren.push_back(std::make_unique<TFxnXmlNode>(aName, aText));
    return *FChildren.back();
}

// Looks at direct children only and compares names with case. When several children share a name
// the first one appended wins; the others are reachable only through Children().
const TFxnXmlNode* TFxnXmlNode::Child(const QString& aName) const {
    for (const auto& c : FChildren)
        if (c->FName == aName) return c.get();
    return nullptr;
}

namespace {

// A node has a single text, so it goes out before the children: "<a>x<b/>y</a>" read by FromXml is
// written back with "xy" ahead of the b element.
void writeNode(QXmlStreamWriter& w, const TFxnXmlNode& n) {
    w.writeStartElement(n.Name());
    if (!n.Text().isEmpty()) w.writeCharacters(n.Text());
    for (const auto& c : n.Children()) writeNode(w, *c);
    w.writeEndElement();
}

// Adding or subtracting half a millisecond before the cast, which truncates, rounds to the nearest
// millisecond on both sides of the epoch. 1.5 gives 31 December 1899 12:00 and -0.25 gives 29
// December 1899 18:00.
QDateTime fromDays(double days) {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return epoch.addMSecs(static_cast<qint64>(days * 86400000.0 + (days >= 0 ? 0.5 : -0.5)));
}

}  // namespace

QByteArray TFxnXmlNode::ToXml() const {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    writeNode(w, *this);
    w.writeEndDocument();
    return out;
}

// Keeps element names without their namespace prefix, text and nesting; attributes, comments and
// processing instructions are dropped.
TFxnXmlNode TFxnXmlNode::FromXml(const QByteArray& aXml, QString* aError) {
    QXmlStreamReader r(aXml);
    TFxnXmlNode root;
    // The path from the root to the element now open. Only its last node gains children, so the
    // pointers to the nodes above it stay valid.
    std::vector<TFxnXmlNode*> stack;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (stack.empty()) {
                root = TFxnXmlNode(r.name().toString());
                stack.push_back(&root);
            } else {
                stack.push_back(&stack.back()->AppendChild(r.name().toString()));
            }
        } else if (r.isEndElement()) {
            // The reader reports mismatched tags as an error rather than as an end element, so
            // there is a pushed node for each pop.
            stack.pop_back();
        } else if (r.isCharacters() && !r.isWhitespace() && !stack.empty()) {
            // The reader may deliver one text in several pieces, for example around a child
            // element, so each piece is added to what is there.
            stack.back()->SetText(stack.back()->Text() + r.text().toString());
        }
    }
    // Errors show only after the loop, when part of the tree may already be built; that part is
    // discarded. Empty input also counts as an error here.
    if (r.hasError()) {
        if (aError) *aError = r.errorString();
        return TFxnXmlNode();
    }
    return root;
}

// Only a pointer is kept, so the logging service must outlive this one.
void TFxnServiceXml::inject(container::Container& c) {
    FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
}

void TFxnServiceXml::Warn(const QString& aText) {
    if (FSvcDebugLogging) FSvcDebugLogging->LogWarning(aText);
}

void TFxnServiceXml::DeserializeObject(IFxnPublishedObject*, TFxnXmlNode&) {}

void TFxnServiceXml::SerializeObject(const IFxnPublishedObject* anObject,
                                     TFxnXmlNode& aParentNode) {
    if (!anObject) {
        Warn(QStringLiteral("Can't serialize a nil object"));
        return;
    }
    // An exception is logged and not passed on, and nodes already appended stay in the tree. A
    // nested object catches its own, so its parent continues with the next property.
    try {
        for (const TFxnPropertyValue& p : anObject->PublishedProperties()) {
            const bool kindAllowed =
                p.Kind != TFxnTypeKind::tkMethod && p.Kind != TFxnTypeKind::tkUnknown;
            if (!p.Published || !p.Readable || !kindAllowed) {
                // The first filtered property ends this object's serialisation.
                if (FSvcDebugLogging)
                    FSvcDebugLogging->LogWarning(
                        QStringLiteral("Skipping filtered property \"%s\""), {p.Name});
                return;
            }
            WriteValue(p.Name, p, aParentNode);
        }
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e, QStringLiteral("TFxnServiceXml.SerializeObject(OBJECT, XML_NODE)"));
    }
}

void TFxnServiceXml::WriteValue(const QString& aName, const TFxnPropertyValue& v,
                                TFxnXmlNode& aNode) {
    const QLocale c = QLocale::c();
    switch (v.Kind) {
        case TFxnTypeKind::tkInteger:
        case TFxnTypeKind::tkInt64:
            aNode.AppendChild(aName, QString::number(v.Value.toLongLong()));
            return;
        case TFxnTypeKind::tkEnumeration:
            // Boolean is an enumeration kind too and is told apart by the type held in the
            // variant; other enumerations already carry their member name as text.
            if (v.Value.typeId() == QMetaType::Bool)
                aNode.AppendChild(
                    aName, v.Value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
            else
                aNode.AppendChild(aName, v.Value.toString());
            return;
        case TFxnTypeKind::tkFloat: {
            const double d = v.Value.toDouble();
            const QDateTime dt = fromDays(d);
            QString text;
            switch (v.FloatType) {
                case TFxnFloatType::ftDate:
                    text = dt.date().toString(QStringLiteral("MM/dd/yyyy"));
                    break;
                case TFxnFloatType::ftTime:
                    text = dt.time().toString(QStringLiteral("HH:mm:ss"));
                    break;
                case TFxnFloatType::ftDateTime:
                    text = dt.date().toString(QStringLiteral("MM/dd/yyyy"));
                    // Midnight is left out, so a whole day count such as 2.0 gives "01/01/1900"
                    // and 2.5 gives "01/01/1900 12:00:00".
                    if (dt.time() != QTime(0, 0))
                        text += QLatin1Char(' ') + dt.time().toString(QStringLiteral("HH:mm:ss"));
                    break;
                case TFxnFloatType::ftPlain:
                    // The C locale keeps the decimal point the same whatever the user's regional
                    // settings are.
                    text = c.toString(d, 'g', 15);
                    break;
            }
            aNode.AppendChild(aName, text);
            return;
        }
        case TFxnTypeKind::tkSet: {
            TFxnXmlNode& node = aNode.AppendChild(aName);
            for (int i = 0; i < v.SetMembers.size(); ++i) {
                // SetContains may be shorter than SetMembers; members past its end are written as
                // "False".
                const bool in = i < int(v.SetContains.size()) && v.SetContains[i];
                node.AppendChild(v.SetMembers[i],
                                 in ? QStringLiteral("True") : QStringLiteral("False"));
            }
            return;
        }
        case TFxnTypeKind::tkClass:
            // The element is appended before the object is looked at, so an absent object still
            // leaves an empty element, along with a warning.
            SerializeObject(v.Object, aNode.AppendChild(aName));
            return;
        case TFxnTypeKind::tkArray:
        case TFxnTypeKind::tkDynArray: {
            TFxnXmlNode& node = aNode.AppendChild(aName);
            // Elements are named by position from "Item0"; the Name stored in an element is not
            // used.
            for (std::size_t i = 0; i < v.Elements.size(); ++i)
                WriteValue(QStringLiteral("Item%1").arg(i), v.Elements[i], node);
            return;
        }
        case TFxnTypeKind::tkRecord: {
            TFxnXmlNode& node = aNode.AppendChild(aName);
            for (const TFxnPropertyValue& field : v.Elements) WriteValue(field.Name, field, node);
            return;
        }
        case TFxnTypeKind::tkMethod:
        case TFxnTypeKind::tkInterface:
        case TFxnTypeKind::tkClassRef:
        case TFxnTypeKind::tkPointer:
        case TFxnTypeKind::tkProcedure:
        case TFxnTypeKind::tkUnknown:
            if (FSvcDebugLogging)
                FSvcDebugLogging->LogWarning(QStringLiteral("Skipping ignored property \"%s\""),
                                             {aName});
            return;
        case TFxnTypeKind::tkChar:
        case TFxnTypeKind::tkString:
        case TFxnTypeKind::tkWChar:
        case TFxnTypeKind::tkLString:
        case TFxnTypeKind::tkWString:
        case TFxnTypeKind::tkVariant:
        case TFxnTypeKind::tkUString:
            aNode.AppendChild(aName, v.Value.toString());
            return;
    }
    // Each named kind returns inside the switch, so only a number outside the enumeration gets
    // here.
    if (FSvcDebugLogging)
        FSvcDebugLogging->LogError(QStringLiteral("Skipping unknown  kind for \"%s\" is unkonwn"),
                                   {aName});
}

namespace services_xml {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnServiceXml, TFxnServiceXml>("TFxnServiceXml");
}
}  // namespace services_xml

}  // namespace fxn
