// Code samples coloured by language: the list of languages and the export of a piece of code as
// a complete HTML document or an RTF document, with the user's colours (user syntax folder,
// else the system one, never merged).
#pragma once

#include <memory>
#include <QIODevice>
#include <QString>
#include <vector>

#include "core/Fxn.Cli.Services.h"
#include "platform/container/Container.h"

namespace fxn {

namespace syntax {
struct Language;
struct ExportOptions;
class Highlighter;
}  // namespace syntax
class IFxnCliOptionsSettings;

struct TFxnSyntaxHighlighterClass {
    const syntax::Language* ClassType = nullptr;
    QString FriendlyName;
    QString Name;
};
using TFxnSyntaxHighlighterClassArray = std::vector<TFxnSyntaxHighlighterClass>;

class IFxnCliServiceSyntaxHighlighter : public virtual IFxnCliService {
public:
    // Every language, sorted by display name; the same on every call.
    virtual TFxnSyntaxHighlighterClassArray GetAvailableHighlighters() = 0;
    virtual bool HighlightCodeToHTMLStream(const QString& aCode, const QString& aLanguageCode,
                                           QIODevice* aHTMLStream) = 0;
    virtual bool HighlightCodeToRTFStream(const QString& aCode, const QString& aLanguageCode,
                                          QIODevice* aRTFStream) = 0;
};

class TFxnCliServiceSyntaxHighlighter : public TFxnCliService,
                                        public IFxnCliServiceSyntaxHighlighter {
public:
    FXN_CLASS_NAME(TFxnCliServiceSyntaxHighlighter)
    void inject(container::Container& c);

    TFxnSyntaxHighlighterClassArray GetAvailableHighlighters() override;
    bool HighlightCodeToHTMLStream(const QString& aCode, const QString& aLanguageCode,
                                   QIODevice* aHTMLStream) override;
    bool HighlightCodeToRTFStream(const QString& aCode, const QString& aLanguageCode,
                                  QIODevice* aRTFStream) override;

    // A highlighter of the language with its settings file applied: the one in the user folder,
    // else the one in the system folder (both end with a separator); none for an unknown name.
    static std::unique_ptr<syntax::Highlighter> LoadHighlighter(const QString& aLanguageCode,
                                                                const QString& aUserFolder,
                                                                const QString& aSystemFolder);

private:
    enum class Format { Html, Rtf };
    bool HighlightCodeToStream(const QString& aCode, const QString& aLanguageCode,
                               QIODevice* aStream, Format aFormat);

    IFxnCliOptionsSettings* FOptionsSettings = nullptr;
};

namespace services_syntaxhighlighter {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
