// Code paragraphs: recognising them, their language and the fixed-pitch fonts.
#include "richtext/RVCode.h"

#include <QSet>

#include "richtext/RVPersist.h"

namespace fxn {

namespace {

// A paragraph style counts as code when its UnknownProps hold an entry under this name or, failing
// that, when its style template bears the code template's name. RVMakeCodePara writes the entry
// and RVCodeLanguage reads it back, both through RVSafeCodeLanguage, so a language name is checked
// on the way in and again on the way out. The two functions at the end judge bare names and touch
// no style.
const QByteArray kCodeProp = QByteArrayLiteral("CodeLanguage");

const TParaInfo* paraOf(const TRVStyle& style, int paraNo) {
    if (paraNo < 0 || paraNo >= int(style.ParaStyles.size())) return nullptr;
    return &style.ParaStyles[size_t(paraNo)];
}

// The address returned is that of the stored value, so the loop has to bind by reference, and the
// pointer is good only while UnknownProps stays unchanged.
const QByteArray* codeProp(const TCustomRVParaInfo& p) {
    for (const auto& [name, value] : p.UnknownProps)
        if (name == kCodeProp) return &value;
    return nullptr;
}

}  // namespace

// Looks at the mark alone, so it can be false for a style that RVIsCodePara accepts through its
// template.
bool RVHasCodeMark(const TCustomRVParaInfo& para) {
    return codeProp(para) != nullptr;
}

bool RVIsCodePara(const TRVStyle& style, int paraNo) {
    const TParaInfo* p = paraOf(style, paraNo);
    if (!p) return false;
    if (codeProp(*p)) return true;
    if (p->StyleTemplateId < 0) return false;
    const TRVStyleTemplate* t = style.Templates().FindById(p->StyleTemplateId);
    return t && t->Name == RVCodeTemplateName;
}

QString RVCodeLanguage(const TRVStyle& style, int paraNo) {
    const TParaInfo* p = paraOf(style, paraNo);
    const QByteArray* v = p ? codeProp(*p) : nullptr;
    // A style that is code only through its template ends here too, with an empty language.
    if (!v) return {};
    // the mark is a stored property value like any other the style keeps
    try {
        // If reading throws, the language comes back empty, yet the paragraph still counts as
        // code, since RVIsCodePara tests only that the entry exists.
        TRVPersistReader r(*v);
        return RVSafeCodeLanguage(r.ReadString());
    } catch (const std::exception&) {
        return {};
    }
}

QString RVSafeCodeLanguage(const QString& language) {
    const QString l = language.trimmed();
    // The length is taken after trimming, and a bad name is dropped whole, not shortened: " c++ "
    // gives "c++", but "objective c" gives an empty string for its inner space.
    if (l.isEmpty() || l.size() > 32) return {};
    for (QChar c : l) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || QStringView(u"+#._-").contains(c);
        if (!ok) return {};
    }
    return l;
}

void RVMakeCodePara(TParaInfo& para, const QString& language) {
    para.Options.Include(rvpaoNoWrap);
    para.Background.Color = RVCodeBackColor;
    para.OutlineLevel = 0;
    // Going backwards keeps the indexes still to be visited valid after a removal. Every old entry
    // must go, because codeProp returns the first match and a leftover would hide the one appended
    // below.
    for (qsizetype i = para.UnknownProps.size(); i-- > 0;)
        if (para.UnknownProps[i].first == kCodeProp) para.UnknownProps.removeAt(i);
    // written and read back as the style's other stored properties are, so it must be a whole
    // stored value
    TRVPersistWriter w;
    // A rejected language is stored as an empty string, so the paragraph is marked as code all the
    // same.
    w.WriteString(RVSafeCodeLanguage(language));
    para.UnknownProps.append({kCodeProp, w.Data()});
}

bool RVIsCodeStyleName(const QString& name) {
    const QString n = name.trimmed().toLower();
    for (const char* part : {"preformat", "source code", "source text", "verbatim"})
        if (n.contains(QLatin1String(part))) return true;
    // "code" must stand as a word between spaces: "Code Block" matches, "Barcode" does not.
    return n.split(u' ', Qt::SkipEmptyParts).contains(QStringLiteral("code"));
}

bool RVIsFixedPitchFont(const QString& fontName) {
    static const QSet<QString> fixed = {"courier new",
                                        "courier",
                                        "consolas",
                                        "lucida console",
                                        "liberation mono",
                                        "dejavu sans mono",
                                        "noto mono",
                                        "noto sans mono",
                                        "monospace",
                                        "menlo",
                                        "monaco",
                                        "source code pro",
                                        "fira mono",
                                        "fira code",
                                        "ubuntu mono",
                                        "andale mono",
                                        "lucida sans typewriter",
                                        "free mono",
                                        "freemono",
                                        "nimbus mono l",
                                        "nimbus mono ps",
                                        "cascadia code",
                                        "cascadia mono",
                                        "sf mono",
                                        "inconsolata",
                                        "jetbrains mono",
                                        "roboto mono",
                                        "pt mono",
                                        "hack",
                                        "bitstream vera sans mono",
                                        "everson mono",
                                        "ocr a extended"};
    // The whole name has to match, so entries must be lower case and "Consolas Bold" is not found.
    return fixed.contains(fontName.trimmed().toLower());
}

}  // namespace fxn
