// The rules of the syntax highlighting editor.
#include "shell/templates/u_Cli_SyntaxHighlighterEditLogic.h"

#include <QDir>
#include <algorithm>

#include "core/Fxn.Cli.Services.Localization.h"

namespace fxn {

// Keeps a highlighter for each usable language, lets its attributes be changed by index and writes
// the changed languages to the user folder. A language is a position in FHighlighterList, so Load,
// Languages and FUpdated must agree on the counting. The constructor just stores its arguments:
// until Load has run, Highlighter gives null for any index. SetAttribute then changes the loaded
// highlighter and notes its language in FUpdated, the list that Save works off.
TFxnSyntaxHighlighterEditLogic::TFxnSyntaxHighlighterEditLogic(
    const TFxnSyntaxHighlighterClassArray& aClasses, const QString& aUserFolder,
    const QString& aSystemFolder)
    : FClasses(aClasses), FUserFolder(aUserFolder), FSystemFolder(aSystemFolder) {}

// Both lists are cleared together because FUpdated holds positions in FHighlighterList. Unsaved
// changes are dropped, and pointers given out earlier by Highlighter or Attribute are no longer
// valid.
void TFxnSyntaxHighlighterEditLogic::Load() {
    FHighlighterList.clear();
    FUpdated.clear();
    for (const TFxnSyntaxHighlighterClass& c : FClasses) {
        // Languages skips the same entries. With the classes A, one without a ClassType, and B, B
        // is language 1 in both.
        if (!c.ClassType) continue;
        auto h = TFxnCliServiceSyntaxHighlighter::LoadHighlighter(c.ClassType->Name, FUserFolder,
                                                                  FSystemFolder);
        if (!h) h = std::make_unique<syntax::Highlighter>(*c.ClassType);
        FHighlighterList.push_back(std::move(h));
    }
}

QStringList TFxnSyntaxHighlighterEditLogic::Languages() const {
    QStringList names;
    for (const TFxnSyntaxHighlighterClass& c : FClasses)
        if (c.ClassType) names << c.FriendlyName;
    return names;
}

const syntax::Highlighter* TFxnSyntaxHighlighterEditLogic::Highlighter(int aLanguage) const {
    return aLanguage >= 0 && aLanguage < int(FHighlighterList.size())
               ? FHighlighterList[std::size_t(aLanguage)].get()
               : nullptr;
}

QStringList TFxnSyntaxHighlighterEditLogic::Attributes(int aLanguage) const {
    QStringList names;
    if (const syntax::Highlighter* h = Highlighter(aLanguage))
        for (const syntax::Attribute& a : h->Attributes()) names << a.DisplayName;
    return names;
}

const syntax::Attribute* TFxnSyntaxHighlighterEditLogic::Attribute(int aLanguage,
                                                                   int anAttribute) const {
    const syntax::Highlighter* h = Highlighter(aLanguage);
    if (!h || anAttribute < 0 || anAttribute >= int(h->Attributes().size())) return nullptr;
    return &h->Attributes()[std::size_t(anAttribute)];
}

void TFxnSyntaxHighlighterEditLogic::SetAttribute(int aLanguage, int anAttribute,
                                                  std::int32_t aForeground,
                                                  std::int32_t aBackground, int aStyle) {
    // Attribute checks both indexes, so the unchecked indexing below stays in range. An index out
    // of range changes nothing and marks nothing.
    if (!Attribute(aLanguage, anAttribute)) return;
    syntax::Attribute& a =
        FHighlighterList[std::size_t(aLanguage)]->Attributes()[std::size_t(anAttribute)];
    a.Foreground = aForeground;
    a.Background = aBackground;
    a.Style = aStyle & (syntax::kBold | syntax::kItalic | syntax::kUnderline | syntax::kStrikeOut);
    // A language is listed once however often it changes, so Save writes its file once.
    if (std::find(FUpdated.begin(), FUpdated.end(), aLanguage) == FUpdated.end())
        FUpdated.push_back(aLanguage);
}

QString TFxnSyntaxHighlighterEditLogic::UserFile(int aLanguage) const {
    const syntax::Highlighter* h = Highlighter(aLanguage);
    return h ? FUserFolder + h->language().Name + QStringLiteral(".ini") : QString();
}

bool TFxnSyntaxHighlighterEditLogic::Save(QString* anError) {
    // With nothing changed the folder is not created and Save returns true.
    if (!FUpdated.empty() && !QDir().mkpath(FUserFolder)) {
        if (anError) *anError = SaveError(FUserFolder);
        return false;
    }
    // An entry leaves the list after its file is written. With 2, 0 and 5 marked and a failure at
    // 0, the list keeps 0 and 5, and the next Save starts there.
    while (!FUpdated.empty()) {
        const int language = FUpdated.front();
        // A temporary file renamed over the old one: the old file stays until the new is whole.
        if (!FHighlighterList[std::size_t(language)]->SaveToFile(UserFile(language))) {
            if (anError) *anError = SaveError(QDir::toNativeSeparators(UserFile(language)));
            return false;
        }
        FUpdated.erase(FUpdated.begin());
    }
    return true;
}

QString TFxnSyntaxHighlighterEditLogic::ColorName(std::int32_t aColor) {
    if (aColor == syntax::kNoColor) return QString();
    // The mask keeps the low 24 bits and the width of 6 pads with zeros on the left: 0x0000FF
    // gives "FF" and then "#0000FF".
    return QStringLiteral("#%1").arg(QString::number(quint32(aColor) & 0xFFFFFFu, 16).toUpper(), 6,
                                     QLatin1Char('0'));
}

QString TFxnSyntaxHighlighterEditLogic::SaveQuestion() {
    return FxnTr(
        "Some syntax highlighters have been modified. Do you want to save the "
        "modifications ?");
}

QString TFxnSyntaxHighlighterEditLogic::SaveError(const QString& aFile) {
    return FxnTr(
               "The syntax highlighter settings could not be saved to \"%1\". The earlier "
               "file is unchanged.")
        .arg(aFile);
}

}  // namespace fxn
