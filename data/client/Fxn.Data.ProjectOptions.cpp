// The project options' reads, writes and rules.
#include "data/client/Fxn.Data.ProjectOptions.h"

#include <algorithm>

#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsEx.h"

namespace fxn {

namespace {

// Must equal the number of TFxnProjectField enumerators, the rows of kFieldAccess and the size of
// FFields in the header, since Load casts 0 to 6 to the enum.
constexpr int kFieldCount = 7;

// The enumerator's value is the index into both FFields and kFieldAccess, so the enum cannot be
// reordered alone.
int fieldIndex(TFxnProjectField aField) {
    return static_cast<int>(aField);
}

// The project record's accessors of each field, in the order of TFxnProjectField.
struct FieldAccess {
    QString (TFxnProjects::*get)();
    void (TFxnProjects::*set)(const QString&);
};
// Row i serves enumerator i. All getters share one signature and so do the setters, so two swapped
// rows would still compile and write one property into another.
const FieldAccess kFieldAccess[kFieldCount] = {
    {&TFxnProjects::GetProjectTitle, &TFxnProjects::SetProjectTitle},
    {&TFxnProjects::GetProjectDefaultTopic, &TFxnProjects::SetProjectDefaultTopic},
    {&TFxnProjects::GetProjectAuthor, &TFxnProjects::SetProjectAuthor},
    {&TFxnProjects::GetProjectVersion, &TFxnProjects::SetProjectVersion},
    {&TFxnProjects::GetProjectCopyright, &TFxnProjects::SetProjectCopyright},
    {&TFxnProjects::GetProjectSummary, &TFxnProjects::SetProjectSummary},
    {&TFxnProjects::GetProjectComment, &TFxnProjects::SetProjectComment},
};

// The store over the open project of the data connection.
class TFxnConnectionProjectOptionsStore : public IFxnProjectOptionsStore {
public:
    // The one method here that copes with a missing connection. The others reach it through
    // connection(), which dereferences the instance unchecked, so ProjectOptionsLogic asks IsOpen
    // before it reads or writes.
    bool IsOpen() override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        return c && c->Projects().GetProjectIsOpen();
    }

    QString Field(TFxnProjectField aField) override {
        // The parentheses around the member pointer expression are needed because a call binds
        // tighter than ".*".
        return (connection().Projects().*kFieldAccess[fieldIndex(aField)].get)();
    }
    void SetField(TFxnProjectField aField, const QString& aValue) override {
        (connection().Projects().*kFieldAccess[fieldIndex(aField)].set)(aValue);
    }
    int Language() override { return connection().Projects().GetProjectLanguage(); }
    void SetLanguage(int aLcid) override { connection().Projects().SetProjectLanguage(aLcid); }
    int Charset() override { return connection().Projects().GetProjectCharset(); }
    void SetCharset(int aCharsetId) override {
        connection().Projects().SetProjectCharset(aCharsetId);
    }
    int MetaInt(const QString& aKey, int aDefault) override {
        return meta().GetItemMetaIntValue(project(), aKey, aDefault);
    }
    void SetMetaInt(const QString& aKey, int aValue) override {
        meta().SetItemMetaIntValue(project(), aKey, aValue);
    }
    bool MetaBool(const QString& aKey, bool aDefault) override {
        return meta().GetItemMetaBoolValue(project(), aKey, aDefault);
    }
    void SetMetaBool(const QString& aKey, bool aValue) override {
        meta().SetItemMetaBoolValue(project(), aKey, aValue);
    }
    QString MetaString(const QString& aKey) override {
        return meta().GetItemMetaStringValue(project(), aKey, QString());
    }
    void SetMetaString(const QString& aKey, const QString& aValue) override {
        meta().SetItemMetaStringValue(project(), aKey, aValue);
    }
    QStringList MetaList(const QString& aKey) override {
        return meta().GetItemMetaListValue(project(), aKey).Items;
    }
    void SetMetaList(const QString& aKey, const QStringList& aValue) override {
        // The setter takes a pointer to a TFxnStringList, so the plain list is wrapped in a local
        // that lives until the call returns.
        TFxnStringList list(aValue);
        meta().SetItemMetaListValue(project(), aKey, &list);
    }
    std::vector<std::pair<QString, QString>> Topics() override {
        // Held until the method returns, so it covers the walk through the list as well as the
        // call that fetches it.
        TFxnDataControlsLock lock;
        std::vector<std::pair<QString, QString>> out;
        for (const auto& t : connection().Topics().GetTopicList(false))
            out.emplace_back(t.Caption, t.Id);
        return out;
    }
    std::vector<std::pair<QString, QString>> Statuses() override {
        std::vector<std::pair<QString, QString>> out;
        for (const TFxnStatusInfo& s : connection().Status().GetStatusList())
            out.emplace_back(s.Caption, s.Id);
        return out;
    }
    QStringList Tags() override { return connection().Tags().GetTagListAll(); }
    IFxnDictionaries* Dictionaries() override { return connection().Dictionaries(); }
    void SynchronizeAllHelpIds() override {
        TFxnDataControlsLock lock;
        connection().TopicsEx().SynchronizeAllHelpIds();
    }

private:
    // Looked up at each call and not kept, so the store follows a change of connection. There must
    // be an instance at the time of the call.
    static TmodDataConnection& connection() { return *TmodDataConnection::Instance(); }
    TFxnProjectsMeta& meta() { return connection().ProjectsMeta(); }
    QString project() { return connection().Projects().GetProjectId(); }
};

}  // namespace

// Fills the cached values that the getters answer. Stored values that no longer fit are corrected
// in memory only; nothing is written back, so the store keeps the old value until the user edits
// it. While no project is open the previous values stay.
void ProjectOptionsLogic::Load() {
    if (!FStore.IsOpen()) return;
    for (int i = 0; i < kFieldCount; ++i) FFields[i] = FStore.Field(TFxnProjectField(i));
    FTopics = FStore.Topics();
    // A stable sort keeps topics with equal captions in the tree's order.
    std::stable_sort(FTopics.begin(), FTopics.end(), [](const auto& a, const auto& b) {
        return QString::localeAwareCompare(a.first, b.first) < 0;
    });
    FLanguage = FStore.Language();
    FCharset = FStore.Charset();
    FSynchronizeHelpId = FStore.MetaBool(QStringLiteral("SynchronizeHelpId"), true);
    FCompressIncludedPictures = FStore.MetaBool(QStringLiteral("CompressIncludedPics"), true);

    TFxnDefaultTopicProperties& d = FDefaults;
    auto choice = [&](const char* aKey, int aCount) {
        // A missing key reads as 0, the first choice, and a value out of range moves to the
        // nearest end: with a count of 4, a stored 9 becomes 3 and -2 becomes 0.
        return std::clamp(FStore.MetaInt(QLatin1String(aKey), 0), 0, aCount - 1);
    };
    d.Kind = choice("TDP_Kind", 4);
    d.Header = choice("TDP_Header", 3);
    d.Footer = choice("TDP_Footer", 3);
    d.Visibility = choice("TDP_Visibility", 3);
    const int icon = FStore.MetaInt(QStringLiteral("TDP_Icon"), -1);
    // Unlike the choices above, an icon out of range is not moved to the nearest one: 41 stays, 42
    // becomes -1.
    d.Icon = icon >= 0 && icon < kCustomIconCount ? icon : -1;
    d.FileOrUrl = FStore.MetaString(QStringLiteral("TDP_FileOrUrl"));
    d.HeaderText = FStore.MetaString(QStringLiteral("TDP_HeaderText"));
    d.FooterText = FStore.MetaString(QStringLiteral("TDP_FooterText"));
    FStatuses = FStore.Statuses();
    const QString status = FStore.MetaString(QStringLiteral("TDP_Status"));
    // Needs FStatuses, read just before. A stored id that is no longer among the statuses gives
    // way to the first status, or to an empty id when there are none.
    const bool known = std::any_of(FStatuses.begin(), FStatuses.end(),
                                   [&](const auto& s) { return s.second == status; });
    d.Status = known ? status : FStatuses.empty() ? QString() : FStatuses.front().second;
    FBuildTags = FStore.Tags();
    const QStringList included = FStore.MetaList(QStringLiteral("TDP_IncludedInBuilds"));
    // One entry more than there are tags: entry 0 is "All Builds", so tag i is at i + 1 throughout
    // this class.
    FBuildChecks.assign(size_t(FBuildTags.size()) + 1, false);
    d.IncludedInBuilds.clear();
    // Walks the project's tags and not the stored list, which drops stored names that are no
    // longer tags and puts the rest in tag order. With tags A, B, C and a stored list C, X, A the
    // result is A, C and the checks are false, true, false, true.
    for (int i = 0; i < FBuildTags.size(); ++i)
        if (included.contains(FBuildTags[i])) {
            FBuildChecks[size_t(i) + 1] = true;
            d.IncludedInBuilds << FBuildTags[i];
        }
    FBuildChecks[0] = d.IncludedInBuilds.isEmpty();
}

void ProjectOptionsLogic::ReloadTitle() {
    if (!FStore.IsOpen()) return;
    FFields[fieldIndex(TFxnProjectField::Title)] = FStore.Field(TFxnProjectField::Title);
}

const QString& ProjectOptionsLogic::Value(TFxnProjectField aField) const {
    return FFields[fieldIndex(aField)];
}

// Answers -1 both when no default topic is set and when its id matches none of the loaded topics.
int ProjectOptionsLogic::DefaultTopicIndex() const {
    const QString& id = Value(TFxnProjectField::DefaultTopic);
    if (id.isEmpty()) return -1;
    for (size_t i = 0; i < FTopics.size(); ++i)
        if (FTopics[i].second.compare(id, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// Compares with the store, not with the cached title, because a rename of the root topic can
// change the title behind the cache. Reading it back afterwards makes the cache and the answer
// what was really stored. Without an open project the answer is empty and the cache is left alone.
QString ProjectOptionsLogic::SetTitle(const QString& aValue) {
    if (!FStore.IsOpen()) return {};
    if (aValue != FStore.Field(TFxnProjectField::Title))
        FStore.SetField(TFxnProjectField::Title, aValue);
    ReloadTitle();
    return Value(TFxnProjectField::Title);
}

void ProjectOptionsLogic::SetField(TFxnProjectField aField, const QString& aValue) {
    if (!FStore.IsOpen()) return;
    switch (aField) {
        case TFxnProjectField::Title:
            // Goes through SetTitle so that the cache takes the title read back, not the text as
            // typed.
            SetTitle(aValue);
            return;
        case TFxnProjectField::DefaultTopic:
            // Leaves both the store and the cache with the previous topic.
            if (aValue.isEmpty()) return;
            break;
        case TFxnProjectField::Comment:
            // Written as typed, every keystroke.
            break;
        default:
            if (aValue == FStore.Field(aField)) {
                // The store already holds this text, so only the cache, which may be behind, is
                // brought up to date.
                FFields[fieldIndex(aField)] = aValue;
                return;
            }
    }
    // The store comes first: if the write throws, the cache still shows the old value. The other
    // setters keep the same order.
    FStore.SetField(aField, aValue);
    FFields[fieldIndex(aField)] = aValue;
}

void ProjectOptionsLogic::SetLanguage(int aLcid) {
    if (!FStore.IsOpen()) return;
    FStore.SetLanguage(aLcid);
    FLanguage = aLcid;
}

void ProjectOptionsLogic::SetCharset(int aCharsetId) {
    if (!FStore.IsOpen()) return;
    FStore.SetCharset(aCharsetId);
    FCharset = aCharsetId;
}

void ProjectOptionsLogic::SetSynchronizeHelpId(bool aOn) {
    if (!FStore.IsOpen()) return;
    FStore.SetMetaBool(QStringLiteral("SynchronizeHelpId"), aOn);
    FSynchronizeHelpId = aOn;
}

void ProjectOptionsLogic::SetCompressIncludedPictures(bool aOn) {
    if (!FStore.IsOpen()) return;
    FStore.SetMetaBool(QStringLiteral("CompressIncludedPics"), aOn);
    FCompressIncludedPictures = aOn;
}

// aField is a member of FDefaults and changes only after the write. A value out of range is
// refused, not clamped as in Load: with a count of 4, 3 is taken and 4 leaves everything as it
// was. The counts passed by the callers must match those in Load, or a choice saved here would be
// changed at the next Load.
void ProjectOptionsLogic::setDefaultChoice(int& aField, const char* aKey, int aValue, int aCount) {
    if (!FStore.IsOpen()) return;
    if (aValue < 0 || aValue >= aCount) return;
    FStore.SetMetaInt(QLatin1String(aKey), aValue);
    aField = aValue;
}

// Writes on each call, with no comparison and no check; an empty text is stored as well.
void ProjectOptionsLogic::setDefaultText(QString& aField, const char* aKey, const QString& aValue) {
    if (!FStore.IsOpen()) return;
    FStore.SetMetaString(QLatin1String(aKey), aValue);
    aField = aValue;
}

void ProjectOptionsLogic::SetDefaultKind(int aKind) {
    setDefaultChoice(FDefaults.Kind, "TDP_Kind", aKind, 4);
}

void ProjectOptionsLogic::SetDefaultHeader(int aHeader) {
    setDefaultChoice(FDefaults.Header, "TDP_Header", aHeader, 3);
}

void ProjectOptionsLogic::SetDefaultFooter(int aFooter) {
    setDefaultChoice(FDefaults.Footer, "TDP_Footer", aFooter, 3);
}

void ProjectOptionsLogic::SetDefaultVisibility(int aVisibility) {
    setDefaultChoice(FDefaults.Visibility, "TDP_Visibility", aVisibility, 3);
}

void ProjectOptionsLogic::SetDefaultFileOrUrl(const QString& aValue) {
    setDefaultText(FDefaults.FileOrUrl, "TDP_FileOrUrl", aValue);
}

void ProjectOptionsLogic::SetDefaultHeaderText(const QString& aValue) {
    setDefaultText(FDefaults.HeaderText, "TDP_HeaderText", aValue);
}

void ProjectOptionsLogic::SetDefaultFooterText(const QString& aValue) {
    setDefaultText(FDefaults.FooterText, "TDP_FooterText", aValue);
}

void ProjectOptionsLogic::SetDefaultStatus(const QString& aStatusId) {
    // The id is not checked against FStatuses here; Load is where an unknown one is replaced.
    setDefaultText(FDefaults.Status, "TDP_Status", aStatusId);
}

void ProjectOptionsLogic::SetDefaultIcon(int anIcon) {
    if (!FStore.IsOpen()) return;
    // An unusable icon is stored as -1 and not refused, so a caller can pass any such number to go
    // back to the default icon.
    const int icon = anIcon >= 0 && anIcon < kCustomIconCount ? anIcon : -1;
    FStore.SetMetaInt(QStringLiteral("TDP_Icon"), icon);
    FDefaults.Icon = icon;
}

// Applies the click rule, then rebuilds the tag list from the check states and stores it. "All
// Builds" is never stored by name: it is the empty list, which Load turns back into a checked
// entry 0. Before the first Load there are no entries, so each click is ignored.
void ProjectOptionsLogic::ClickBuildEntry(int anIndex) {
    if (!FStore.IsOpen()) return;
    if (anIndex < 0 || anIndex >= int(FBuildChecks.size())) return;
    FBuildChecks = BuildTagsAfterClick(FBuildChecks, anIndex);
    FDefaults.IncludedInBuilds.clear();
    for (int i = 0; i < FBuildTags.size(); ++i)
        if (FBuildChecks[size_t(i) + 1]) FDefaults.IncludedInBuilds << FBuildTags[i];
    FStore.SetMetaList(QStringLiteral("TDP_IncludedInBuilds"), FDefaults.IncludedInBuilds);
}

// Works on its own copy and touches no store. From {true, false, false} a click on entry 2 gives
// {false, false, true}; a second click there leaves no tag checked and brings back {true, false,
// false}.
std::vector<bool> ProjectOptionsLogic::BuildTagsAfterClick(std::vector<bool> aChecked,
                                                           int aClicked) {
    if (aClicked < 0 || aClicked >= int(aChecked.size())) return aChecked;
    if (aClicked == 0) {
        // "All Builds" cannot be unchecked; checking it unchecks every tag.
        if (aChecked[0]) return aChecked;
        std::fill(aChecked.begin(), aChecked.end(), false);
        aChecked[0] = true;
        return aChecked;
    }
    aChecked[size_t(aClicked)] = !aChecked[size_t(aClicked)];
    // Starts after entry 0, which still holds its state from before the click and must not count
    // as a tag.
    const bool anyTag = std::find(aChecked.begin() + 1, aChecked.end(), true) != aChecked.end();
    // Keeps the rule that "All Builds" is checked exactly when no tag is.
    aChecked[0] = !anyTag;
    return aChecked;
}

std::unique_ptr<IFxnProjectOptionsStore> FxnProjectOptionsStore() {
    return std::make_unique<TFxnConnectionProjectOptionsStore>();
}

}  // namespace fxn
