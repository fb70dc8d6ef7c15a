// The project options without their widgets: what the project options frame shows of the open
// project and every rule of its edits, over the narrow store IFxnProjectOptionsStore.
//
// ProjectOptionsLogic reads every value at Load and writes each edit to the store at once (no
// apply step); an edit of a text field that leaves it as stored writes nothing; while the store
// has no open project nothing is read or written. The default
// properties of new topics are project meta values ("TDP_…"); the "Included in builds" list is
// "All Builds" followed by the project's tags, with its rule in BuildTagsAfterClick.
// FxnProjectOptionsStore is the store over the open project of the data connection.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace fxn {

class IFxnDictionaries;

// The text fields of the project record the options edit.
enum class TFxnProjectField { Title, DefaultTopic, Author, Version, Copyright, Summary, Comment };

// What the project options read and write of a project.
class IFxnProjectOptionsStore {
public:
    virtual ~IFxnProjectOptionsStore() = default;
    virtual bool IsOpen() = 0;
    virtual QString Field(TFxnProjectField aField) = 0;
    virtual void SetField(TFxnProjectField aField, const QString& aValue) = 0;
    virtual int Language() = 0;
    virtual void SetLanguage(int aLcid) = 0;
    virtual int Charset() = 0;
    virtual void SetCharset(int aCharsetId) = 0;
    // Meta values of the project.
    virtual int MetaInt(const QString& aKey, int aDefault) = 0;
    virtual void SetMetaInt(const QString& aKey, int aValue) = 0;
    virtual bool MetaBool(const QString& aKey, bool aDefault) = 0;
    virtual void SetMetaBool(const QString& aKey, bool aValue) = 0;
    virtual QString MetaString(const QString& aKey) = 0;
    virtual void SetMetaString(const QString& aKey, const QString& aValue) = 0;
    virtual QStringList MetaList(const QString& aKey) = 0;
    virtual void SetMetaList(const QString& aKey, const QStringList& aValue) = 0;
    // The topics as (caption, id) in the tree's order, the statuses as (caption, id) in their
    // order, and the project's tags.
    virtual std::vector<std::pair<QString, QString>> Topics() = 0;
    virtual std::vector<std::pair<QString, QString>> Statuses() = 0;
    virtual QStringList Tags() = 0;
    // The project's dictionaries (nullptr without a manager), and the synchronisation of every
    // topic's help id with its caption.
    virtual IFxnDictionaries* Dictionaries() = 0;
    virtual void SynchronizeAllHelpIds() = 0;
};

// The default properties a new topic takes.
struct TFxnDefaultTopicProperties {
    int Kind = 0;        // 0 normal, 1 empty, 2 URL, 3 file
    int Header = 0;      // 0 topic title, 1 hidden, 2 custom text
    int Footer = 0;      // 0 project copyright, 1 hidden, 2 custom text
    int Visibility = 0;  // 0 visible, 1 hidden in the contents, 2 hidden
    int Icon = -1;       // a custom icon 0 to 41, or -1 for the default icon
    QString FileOrUrl;
    QString HeaderText;
    QString FooterText;
    QString Status;                // a status id: the stored one, else the first status's
    QStringList IncludedInBuilds;  // the tags; empty: all builds
};

class ProjectOptionsLogic {
public:
    static constexpr int kCustomIconCount = 42;
    static constexpr char kAllBuilds[] = "All Builds";

    explicit ProjectOptionsLogic(IFxnProjectOptionsStore& aStore) : FStore(aStore) {}

    // Reads every value from the store.
    void Load();
    // The title again, as the store keeps it (a rename of the root topic changes it).
    void ReloadTitle();

    // The values as last read or edited.
    const QString& Value(TFxnProjectField aField) const;
    int Language() const { return FLanguage; }
    int Charset() const { return FCharset; }
    bool SynchronizeHelpId() const { return FSynchronizeHelpId; }
    bool CompressIncludedPictures() const { return FCompressIncludedPictures; }
    const TFxnDefaultTopicProperties& Defaults() const { return FDefaults; }
    // The default topic's choices sorted by caption (locale order) and the status choices, as
    // (caption, id); the project's tags; the check states of "Included in builds" (entry 0 "All
    // Builds", then one per tag).
    const std::vector<std::pair<QString, QString>>& TopicChoices() const { return FTopics; }
    const std::vector<std::pair<QString, QString>>& StatusChoices() const { return FStatuses; }
    const QStringList& BuildTags() const { return FBuildTags; }
    const std::vector<bool>& BuildChecks() const { return FBuildChecks; }
    // The index of the default topic among the choices (its id matched without regard to case),
    // or -1.
    int DefaultTopicIndex() const;

    // Edits, each written at once. The title answers the stored title, which may differ from
    // what was typed; an empty default topic id is refused; the comment is written as typed.
    QString SetTitle(const QString& aValue);
    void SetField(TFxnProjectField aField, const QString& aValue);
    void SetLanguage(int aLcid);
    void SetCharset(int aCharsetId);
    void SetSynchronizeHelpId(bool aOn);
    void SetCompressIncludedPictures(bool aOn);
    // Choices outside their lists are refused.
    void SetDefaultKind(int aKind);
    void SetDefaultHeader(int aHeader);
    void SetDefaultFooter(int aFooter);
    void SetDefaultVisibility(int aVisibility);
    void SetDefaultFileOrUrl(const QString& aValue);
    void SetDefaultHeaderText(const QString& aValue);
    void SetDefaultFooterText(const QString& aValue);
    void SetDefaultStatus(const QString& aStatusId);
    // An icon outside the custom icons is the default icon (-1).
    void SetDefaultIcon(int anIcon);
    // A click on the check box of an entry of "Included in builds".
    void ClickBuildEntry(int anIndex);

    // The "Included in builds" rule for a click on an entry's check box (entry 0 is "All
    // Builds"): the check states after the click.
    static std::vector<bool> BuildTagsAfterClick(std::vector<bool> aChecked, int aClicked);
    // What the default properties show: the file or URL box for the URL and file kinds (labelled
    // "File :" for a file, else "URL :"), the custom text boxes for custom headers and footers.
    static bool ShowsFileOrUrl(int aKind) { return aKind == 2 || aKind == 3; }
    static const char* FileOrUrlLabel(int aKind) { return aKind == 3 ? "File :" : "URL :"; }
    static bool ShowsCustomText(int aHeaderOrFooter) { return aHeaderOrFooter == 2; }

private:
    void setDefaultChoice(int& aField, const char* aKey, int aValue, int aCount);
    void setDefaultText(QString& aField, const char* aKey, const QString& aValue);

    IFxnProjectOptionsStore& FStore;
    QString FFields[7];
    int FLanguage = 0;
    int FCharset = 0;
    bool FSynchronizeHelpId = true;
    bool FCompressIncludedPictures = true;
    TFxnDefaultTopicProperties FDefaults;
    std::vector<std::pair<QString, QString>> FTopics;
    std::vector<std::pair<QString, QString>> FStatuses;
    QStringList FBuildTags;
    std::vector<bool> FBuildChecks;
};

// The store over the open project of the data connection (the connection of the moment).
std::unique_ptr<IFxnProjectOptionsStore> FxnProjectOptionsStore();

}  // namespace fxn
