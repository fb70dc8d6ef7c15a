// The rules of the syntax highlighting editor without its widgets: one highlighter per language
// with the user's settings file applied (else the system one), the attribute shown, every change
// written into the attribute and its language marked changed, and the save of the changed
// languages into the user folder. A file is replaced whole or not at all: a failed save leaves
// the earlier file, names the file and keeps the languages not yet saved marked.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Fxn.Cli.Services.SyntaxHighlighter.h"
#include "platform/syntax/Syntax.h"

namespace fxn {

class TFxnSyntaxHighlighterEditLogic {
public:
    // The folders end with a separator (as the settings model gives them).
    TFxnSyntaxHighlighterEditLogic(const TFxnSyntaxHighlighterClassArray& aClasses,
                                   const QString& aUserFolder, const QString& aSystemFolder);

    // Every language again, each from its user file, else its system file, else built in.
    void Load();

    QStringList Languages() const;                // friendly names, in the service's order
    QStringList Attributes(int aLanguage) const;  // display names; none for no language
    const syntax::Attribute* Attribute(int aLanguage, int anAttribute) const;
    const syntax::Highlighter* Highlighter(int aLanguage) const;

    // A change of a colour box or a style box: the attribute takes all of them.
    void SetAttribute(int aLanguage, int anAttribute, std::int32_t aForeground,
                      std::int32_t aBackground, int aStyle);
    // The languages changed since loading, in order of their first change.
    std::vector<int> Updated() const { return FUpdated; }
    bool Modified() const { return !FUpdated.empty(); }

    // The settings file of a language in the user folder.
    QString UserFile(int aLanguage) const;
    // Writes each changed language's file; false with the message when one failed (the ones
    // saved before it are no longer marked).
    bool Save(QString* anError);

    // The name of a colour as both boxes show it: "#" and the stored value's six hex digits
    // (blue, green, red); "" for no colour.
    static QString ColorName(std::int32_t aColor);
    static QString SaveQuestion();
    static QString SaveError(const QString& aFile);

private:
    TFxnSyntaxHighlighterClassArray FClasses;
    QString FUserFolder;
    QString FSystemFolder;
    std::vector<std::unique_ptr<syntax::Highlighter>> FHighlighterList;
    std::vector<int> FUpdated;
};

}  // namespace fxn
