// What the editor layer reads and changes of the open project: library items, topics, tags and
// the counter caption format. The data-access adapter implements it over the live project
// (FxnInstallEditorProjectData); tests give a fixture. None is installed at start: then every
// query answers its neutral value.
#pragma once

#include <optional>
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fxn {

// Library item kinds and sources as the editor uses them.
enum : int {
    fxnLibPicture = 1,
    fxnLibMovie = 2,
    fxnLibDocument = 3,
    fxnLibSystemVariable = 4,
    fxnLibVariable = 5,
    fxnLibHtmlCode = 6,
    fxnLibSnippet = 7,
    fxnLibImageMap = 9,
    fxnLibBarcode = 10,
    fxnLibCounter = 11
};
enum : int { fxnSrcStored = 1, fxnSrcFile = 2, fxnSrcUrl = 3 };

// The cached record of a library item (hints, caption, movie size).
struct TFxnEditorCachedItem {
    QString Caption, HintTitle, HintDescription;
    int Width = 0, Height = 0;
};

class IFxnEditorProject {
public:
    virtual ~IFxnEditorProject() = default;
    // Library items; an unknown id gives empty texts, kind 0 and source -1.
    virtual std::optional<TFxnEditorCachedItem> GetItemFromCache(const QString& anId) = 0;
    virtual QString GetItemCaption(const QString& anId) = 0;
    virtual int GetItemKind(const QString& anId) = 0;
    virtual int GetItemSource(const QString& anId) = 0;
    virtual QString GetItemExtension(const QString& anId) = 0;
    virtual QString GetItemUrlLink(const QString& anId) = 0;
    virtual QString GetItemUrlFileAbsolute(const QString& anId) = 0;
    // The stored content; none when the item has no stored content.
    virtual std::optional<QByteArray> GetItemContent(const QString& anId) = 0;
    virtual QString GetItemContentAsText(const QString& anId) = 0;
    virtual QString GetItemMetaStringValue(const QString& anId, const QString& aKey,
                                           const QString& aDefault) = 0;
    virtual int GetItemMetaIntValue(const QString& anId, const QString& aKey, int aDefault) = 0;
    // A new stored item; its id. The caption is made unique by the library.
    virtual QString CreateItem(const QString& aCaption, int aKind, int aSource,
                               const QString& anExtension, const QByteArray& aContent) = 0;
    // The project setting "CompressIncludedPics" (default true).
    virtual bool GetCompressIncludedPics() = 0;

    // Topics.
    virtual QString GetTopicCaption(const QString& aTopicId) = 0;
    virtual QString GetTopicHelpId(const QString& aTopicId) = 0;
    virtual int GetTopicKind(const QString& aTopicId) = 0;
    virtual QByteArray GetTopicContent(const QString& aTopicId) = 0;
    virtual QString GetTopicLinkedFile(const QString& aTopicId) = 0;
    virtual void SetTopicContent(const QString& aTopicId, const QByteArray& aContent) = 0;
    virtual QString GetCurrentTopic() = 0;
    virtual void SetCurrentTopic(const QString& aTopicId) = 0;
    // Navigation targets: "default", "first", "last", "parent", "previous", "next" from a topic
    // (siblings only when asked); the generated order skips topics hidden in the contents.
    virtual QString GetNavigationTopic(const QString& aWhich, const QString& aFromTopic,
                                       bool aSibling) = 0;
    // The topic of a help id (stored, any case) that the running build generates; empty when
    // none does.
    virtual QString FindGeneratedTopicWithHelpId(const QString& aHelpId) {
        Q_UNUSED(aHelpId);
        return {};
    }
    // The folder of the project file, with a trailing "/".
    virtual QString GetProjectFolder() = 0;

    // Tags: the custom tags of the project, and the tags of a build.
    virtual QStringList GetTagListAll() = 0;
    virtual QStringList GetTagsAssociatedWithBuild(const QString& aBuildId) = 0;

    // The counter caption of the strings service.
    virtual QString FormatCounterCaption(const QString& aFormatWithCaption,
                                         const QString& aFormatWithoutCaption, int aCount,
                                         const QString& aCaption, const QString& aItemName,
                                         bool doOOXML) = 0;
};

// The project the editor layer works on (not owned); none until one is installed.
void FxnSetEditorProject(IFxnEditorProject* aProject);
IFxnEditorProject* FxnEditorProject();

// Installs the adapter over the open project of the data connection (idempotent).
void FxnInstallEditorProjectData();

}  // namespace fxn
