// Reading "dictionaries.xcu" into typed elements with a stream reader: no document type
// declarations (so no entities to expand) and a bounded depth.
#include "analyzer/u_Cli_Xml_OOoDictionaries.h"

#include <QXmlStreamReader>

namespace fxn {

// Names are compared case-sensitively. A prop that exists with an empty value gives the same
// result as a missing one, so callers can't tell the two apart.
QString TXMLNodeType::PropValue(const QString& aName) const {
    for (int i = 0; i < prop.Count(); ++i)
        if (prop[i].name == aName) return prop[i].value;
    return QString();
}

namespace {

// Builds the typed tree in one forward pass, with the position of FReader as the only state its
// methods share. Each method starts on an element's start tag and must return with that element's
// end tag consumed. NextElement relies on this: if a child were left half read, its own children
// would be taken for its siblings.
class Binder {
public:
    explicit Binder(const QString& aText) : FReader(aText) {}

    std::unique_ptr<TXMLComponentdataType> Run() {
        auto root = std::make_unique<TXMLComponentdataType>();
        if (!NextElement(0)) Fail(QStringLiteral("no document element"));
        if (FReader.name() != QLatin1String("component-data"))
            Fail(QStringLiteral("the document element is not component-data"));
        // Attributes can be read only while the reader stands on the start tag, so they are taken
        // before NextElement moves on.
        root->name = Attribute("name");
        root->package = Attribute("package");
        while (NextElement(1)) {
            // The first node wins; later ones are skipped but still checked for well-formedness.
            if (FReader.name() == QLatin1String("node") && !root->node) {
                root->node = std::make_unique<TXMLNodeType>();
                ReadNode(*root->node, 2);
            } else {
                Skip(2);
            }
        }
        // Reads on past the document element, so that stray content after it is reported instead
        // of ignored.
        while (!FReader.atEnd()) {
            FReader.readNext();
            CheckToken();
        }
        if (FReader.hasError()) Fail(FReader.errorString());
        return root;
    }

private:
    [[noreturn]] void Fail(const QString& aWhy) {
        throw EFxnXcuParseError(
            QStringLiteral("dictionaries.xcu, line %1: %2").arg(FReader.lineNumber()).arg(aWhy));
    }
    void CheckToken() {
        if (FReader.tokenType() == QXmlStreamReader::DTD)
            Fail(QStringLiteral("document type declarations are not read"));
        if (FReader.hasError()) Fail(FReader.errorString());
    }
    // Moves to the next child element at this depth; false at the parent's end.
    bool NextElement(int aDepth) {
        // The depth serves only this limit. The document element is 0, and an element at depth 64
        // fails even when empty, because looking for its children asks for 65.
        if (aDepth > kMaxXcuDepth) Fail(QStringLiteral("elements nest too deep"));
        while (!FReader.atEnd()) {
            const QXmlStreamReader::TokenType t = FReader.readNext();
            CheckToken();
            if (t == QXmlStreamReader::StartElement) return true;
            if (t == QXmlStreamReader::EndElement) return false;
        }
        CheckToken();
        return false;
    }
    void Skip(int aDepth) {
        while (NextElement(aDepth)) Skip(aDepth + 1);
    }
    // The lookup uses the qualified name, so a prefix still in the text would hide the attribute.
    // A missing attribute gives an empty string.
    QString Attribute(const char* aName) {
        return FReader.attributes().value(QLatin1String(aName)).toString();
    }
    void ReadNode(TXMLNodeType& aNode, int aDepth) {
        aNode.name = Attribute("name");
        aNode.op = Attribute("op");
        while (NextElement(aDepth)) {
            if (FReader.name() == QLatin1String("node")) {
                ReadNode(aNode.node.Add(), aDepth + 1);
            } else if (FReader.name() == QLatin1String("prop")) {
                TXMLPropType& p = aNode.prop.Add();
                p.name = Attribute("name");
                p.type = Attribute("type");
                ReadProp(p, aDepth + 1);
            } else {
                Skip(aDepth + 1);
            }
        }
    }
    void ReadProp(TXMLPropType& aProp, int aDepth) {
        // A flag, not a test for empty text, so an empty first value still wins over later ones.
        bool seen = false;
        while (NextElement(aDepth)) {
            if (FReader.name() == QLatin1String("value") && !seen) {
                seen = true;
                ReadValue(aProp);
            } else {
                Skip(aDepth + 1);
            }
        }
    }
    // Text can arrive in several pieces, so it is appended: "a<!--x-->b" gives "ab".
    void ReadValue(TXMLPropType& aProp) {
        while (!FReader.atEnd()) {
            const QXmlStreamReader::TokenType t = FReader.readNext();
            CheckToken();
            if (t == QXmlStreamReader::Characters)
                aProp.value += FReader.text();
            else if (t == QXmlStreamReader::StartElement)
                Fail(QStringLiteral("a value holds an element"));
            else if (t == QXmlStreamReader::EndElement)
                return;
        }
        CheckToken();
    }

    QXmlStreamReader FReader;
};

}  // namespace

// The caller owns the tree. When parsing throws, the part-built tree is freed on the way out.
std::unique_ptr<TXMLComponentdataType> BindComponentData(const QString& aText) {
    return Binder(aText).Run();
}

}  // namespace fxn
