// Small text rules shared by windows and generators: dialog filters, help-id and identifier
// filtering, accent stripping, counter captions (with a Word field form), links of the second
// video site, a key/value store of strings and a pool of string objects; its start sets the
// process-wide version text, screen scale, update address and preview-server footer.
#pragma once

#include <memory>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/Fxn.Cli.TextMap.h"
#include "core/Fxn.Cli.Services.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

class IFxnCliServiceLocalization;
class IFxnCliServiceUtils;

// Process-wide values set by InitStringSystem.
extern QString ClipboardFormatTopic;  // clipboard format of copied topics
extern QString ClipboardFormatPipe;   // clipboard format of a library item offered by pipe
extern QString ProgramVersionText;    // "x.x.x.x" before start-up
extern double ScreenPointScale;       // screen pixels per inch / 72
extern QString UpdateCheckAddress;
extern QString HttpServerFooterHtml;

// Makes text fit for XML: forbidden characters become "?", then & > < " ' are escaped.
QString XmlEscapeText(const QString& aText);

class IFxnCliServiceStrings : public virtual IFxnCliService {
public:
    virtual bool FileExtensionInDialogFilter(const QString& aFileExtension,
                                             const QString& aDialogFilter) = 0;
    virtual QString FilterAlphaNumericString(const QString& aStr, bool doKeepSpaces,
                                             bool doKeepUnderscore, bool doKeepDash) = 0;
    virtual QString FilterHelpId(const QString& aHelpId) = 0;
    virtual QString FormatCounterCaption(const QString& aFormatWithCaption,
                                         const QString& aFormatWithoutCaption, int aCount,
                                         const QString& aCaption, const QString& aItemKind,
                                         bool doOOXML) = 0;
    virtual QString FormatDialogFilter(const QStringList& aFilterList) = 0;
    // Owned by the service for its whole life.
    virtual TFxnStrObj* GetStringObject(const QString& aCaption) = 0;
    virtual void InitStringSystem() = 0;
    virtual bool IsExtensionInDialogFilterList(const QString& anExtension,
                                               const QString& aDialogFilterList) = 0;
    virtual bool IsUrlVimeo(const QString& anUrl) = 0;
    virtual QString StripAccents(const QString& aStr) = 0;
    virtual void StringRepositoryDelete(const QString& aKey) = 0;
    virtual QString StringRepositoryGet(const QString& aKey, const QString& aDefaultValue) = 0;
    virtual void StringRepositorySet(const QString& aKey, const QString& aValue) = 0;
};

class TFxnCliServiceStrings : public TFxnCliService, public IFxnCliServiceStrings {
public:
    FXN_CLASS_NAME(TFxnCliServiceStrings)
    TFxnCliServiceStrings();
    ~TFxnCliServiceStrings() override;
    void inject(container::Container& c);

    bool FileExtensionInDialogFilter(const QString& aFileExtension,
                                     const QString& aDialogFilter) override;
    QString FilterAlphaNumericString(const QString& aStr, bool doKeepSpaces, bool doKeepUnderscore,
                                     bool doKeepDash) override;
    QString FilterHelpId(const QString& aHelpId) override;
    QString FormatCounterCaption(const QString& aFormatWithCaption,
                                 const QString& aFormatWithoutCaption, int aCount,
                                 const QString& aCaption, const QString& aItemKind,
                                 bool doOOXML) override;
    QString FormatDialogFilter(const QStringList& aFilterList) override;
    TFxnStrObj* GetStringObject(const QString& aCaption) override;
    void InitStringSystem() override;
    bool IsExtensionInDialogFilterList(const QString& anExtension,
                                       const QString& aDialogFilterList) override;
    bool IsUrlVimeo(const QString& anUrl) override;
    QString StripAccents(const QString& aStr) override;
    void StringRepositoryDelete(const QString& aKey) override;
    QString StringRepositoryGet(const QString& aKey, const QString& aDefaultValue) override;
    void StringRepositorySet(const QString& aKey, const QString& aValue) override;

private:
    IFxnCliServiceLocalization* FSvcLocalization = nullptr;
    IFxnCliServiceUtils* FSvcUtils = nullptr;
    std::unique_ptr<TFxnTextMap<QString>> FStringRepository;
    std::unique_ptr<std::vector<std::unique_ptr<TFxnStrObj>>> FStringObjects;
};

namespace services_strings {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
