// The program's own rules for its 18 in-memory project tables and for six single fields: they
// complete and normalise a row before it is posted (project stamp, caption cleaning, defaults,
// fixed rows), guard deletions (refused deletions of fixed rows, removal of what depends on a
// deleted row) and tell the rest of the program about changes (events of the event bus, window
// messages posted to all forms). Each table class derives from the typed wrapper of its table
// and answers IAdvanced<Table>, through which the data-access classes reach the table.
//
// Choices made here:
// - The open project's id, the dependent data-access objects and the events service are taken
//   from the running data connection and the service locator at the moment a hook runs; with no
//   data connection (tables used on their own) the stamp and the cascades do nothing, and with
//   no project id the stamp leaves the row as it is.
// - A refused deletion raises fxn::Exception with the localized text.
// - A library item's extension also loses every "/" and "\": an extension names the file a stored
//   item is written to, and must not reach into another folder.
#pragma once

#include "data/Fxn.Schemas.Fxn5.Base.h"

namespace fxn::data {

// The advanced interfaces: the typed interface of the table, nothing added. Each entry: the
// interface's name after "IAdvanced", the table, the interface id.
#define FXN_ADVANCED_INTERFACES(A)                                                  \
    A(FxnMeta, fxnmeta, "{9B50422B-6A8C-45B8-9841-A675F3011802}")                   \
    A(Builds, builds, "{ABB0DF75-CC8C-4FC6-A754-059DB92909CA}")                     \
    A(BuildsMeta, buildsmeta, "{8805A822-C52C-4546-BDE3-CD8678B0FFF4}")             \
    A(BuildsStatus, builds_status, "{B5650CD7-5934-448E-B89E-A8C519B40339}")        \
    A(BuildsTags, builds_tags, "{5035B8A5-D861-4D05-8BD0-A01F2D7C31F2}")            \
    A(Keywords, keywords, "{82B51F4B-984C-4C8C-AA0A-E5D1E42CB9A0}")                 \
    A(KeywordsMeta, keywordsmeta, "{F1BDAB22-8958-45FA-ABBA-654F54F49F3E}")         \
    A(LibraryItems, libraryitems, "{44F8D229-B361-45A0-A721-6F3CCC644387}")         \
    A(LibraryItemsMeta, libraryitemsmeta, "{4B2C60F9-D0FE-43F0-88CC-07E76C484401}") \
    A(Projects, projects, "{B5F37DC0-E5D3-4A02-ACE3-556BE4AFE9FD}")                 \
    A(ProjectsMeta, projectsmeta, "{AF5D5684-263D-4719-87D6-4AD26D4545AA}")         \
    A(status, status, "{14416632-9D4B-477E-9917-FE84FD749222}")                     \
    A(Tags, tags, "{93EC00E6-7581-4638-A898-47EA0BEB19C6}")                         \
    A(Topics, topics, "{C5751F7D-719B-4F14-99B5-F02A35FCAB97}")                     \
    A(TopicsMeta, topicsmeta, "{D6DBC6CA-9C85-4059-A856-DF9C176E9333}")             \
    A(TopicsKeywords, topics_keywords, "{D8811EA1-1C73-4E0F-9044-432F7C052DE6}")    \
    A(TopicsProperties, topicsproperties, "{BDE612EF-2807-4DD2-94F1-10F641A12B3A}") \
    A(TopicsTags, topics_tags, "{227B7171-69BB-4F8D-962F-3F327391381A}")

#define FXN_DECLARE_ADVANCED_INTERFACE(name, table, iid) \
    class IAdvanced##name : public virtual I##table {    \
    public:                                              \
        static constexpr const char* IID = iid;          \
    };
FXN_ADVANCED_INTERFACES(FXN_DECLARE_ADVANCED_INTERFACE)
#undef FXN_DECLARE_ADVANCED_INTERFACE

// The common base of the table classes: the wrapper of the table, the advanced interface, and
// the project stamp.
template <class TWrapper, class IAdvanced>
class TBizClientRules : public TWrapper, public virtual IAdvanced {
public:
    explicit TBizClientRules(dataset::TDAMemTable& aDataTable) : TWrapper(aDataTable) {}

protected:
    // Writes the open project's id into the row's idproject field.
    void StampProject(dataset::TDAMemTable& aTable);
};

// Classes whose only rule is the project stamp before a post.
#define FXN_DECLARE_STAMP_RULES(Class, table, name)                                   \
    class Class : public TBizClientRules<T##table##DataTableRules, IAdvanced##name> { \
    public:                                                                           \
        static constexpr const char* RulesID = "ClientRules." #name;                  \
        using TBizClientRules::TBizClientRules;                                       \
        void BeforePost(dataset::TDAMemTable& aTable) override;                       \
    };

class TBizFxnMetaClientRules : public TBizClientRules<TfxnmetaDataTableRules, IAdvancedFxnMeta> {
public:
    static constexpr const char* RulesID = "ClientRules.FxnMeta";
    using TBizClientRules::TBizClientRules;
    void BeforePost(dataset::TDAMemTable& aTable) override;
    void BeforeDelete(dataset::TDAMemTable& aTable) override;
};

class TBizBuildsClientRules : public TBizClientRules<TbuildsDataTableRules, IAdvancedBuilds> {
public:
    static constexpr const char* RulesID = "ClientRules.Builds";
    using TBizClientRules::TBizClientRules;
    // The stored name, or "Build %s documentation" with the build's kind when it is empty.
    QString GetnameValue() override;
    void BeforePost(dataset::TDAMemTable& aTable) override;
};

FXN_DECLARE_STAMP_RULES(TBizBuildsMetaClientRules, buildsmeta, BuildsMeta)
FXN_DECLARE_STAMP_RULES(TBizBuildsStatusClientRules, builds_status, BuildsStatus)
FXN_DECLARE_STAMP_RULES(TBizBuildsTagsClientRules, builds_tags, BuildsTags)

class TBizKeywordsClientRules : public TBizClientRules<TkeywordsDataTableRules, IAdvancedKeywords> {
public:
    static constexpr const char* RulesID = "ClientRules.Keywords";
    using TBizClientRules::TBizClientRules;
    void BeforePost(dataset::TDAMemTable& aTable) override;
    void BeforeDelete(dataset::TDAMemTable& aTable) override;
};

FXN_DECLARE_STAMP_RULES(TBizKeywordsMetaClientRules, keywordsmeta, KeywordsMeta)

class TBizLibraryItemsClientRules
    : public TBizClientRules<TlibraryitemsDataTableRules, IAdvancedLibraryItems> {
public:
    static constexpr const char* RulesID = "ClientRules.LibraryItems";
    using TBizClientRules::TBizClientRules;
    void BeforePost(dataset::TDAMemTable& aTable) override;
    void AfterPost(dataset::TDAMemTable& aTable) override;
    void BeforeDelete(dataset::TDAMemTable& aTable) override;
    void AfterRefresh(dataset::TDAMemTable& aTable) override;
    void AfterMergeDelta(dataset::TDAMemTable& aTable) override;

private:
    void invalidateCache(dataset::TDAMemTable& aTable);
};

FXN_DECLARE_STAMP_RULES(TBizLibraryItemsMetaClientRules, libraryitemsmeta, LibraryItemsMeta)
FXN_DECLARE_STAMP_RULES(TBizProjectsClientRules, projects, Projects)
FXN_DECLARE_STAMP_RULES(TBizProjectsMetaClientRules, projectsmeta, ProjectsMeta)

class TBizStatusClientRules : public TBizClientRules<TstatusDataTableRules, IAdvancedstatus> {
public:
    static constexpr const char* RulesID = "ClientRules.Status";
    using TBizClientRules::TBizClientRules;
    void BeforePost(dataset::TDAMemTable& aTable) override;
    void AfterPost(dataset::TDAMemTable& aTable) override;
    void BeforeDelete(dataset::TDAMemTable& aTable) override;
    void AfterDelete(dataset::TDAMemTable& aTable) override;
    void AfterRefresh(dataset::TDAMemTable& aTable) override;
};

class TBizTagsClientRules : public TBizClientRules<TtagsDataTableRules, IAdvancedTags> {
public:
    static constexpr const char* RulesID = "ClientRules.Tags";
    using TBizClientRules::TBizClientRules;
    void BeforePost(dataset::TDAMemTable& aTable) override;
    void BeforeDelete(dataset::TDAMemTable& aTable) override;
};

class TBizTopicsClientRules : public TBizClientRules<TtopicsDataTableRules, IAdvancedTopics> {
public:
    static constexpr const char* RulesID = "ClientRules.Topics";
    using TBizClientRules::TBizClientRules;
    void BeforePost(dataset::TDAMemTable& aTable) override;
    void BeforeDelete(dataset::TDAMemTable& aTable) override;
};

FXN_DECLARE_STAMP_RULES(TBizTopicsMetaClientRules, topicsmeta, TopicsMeta)

class TBizTopicsKeywordsClientRules
    : public TBizClientRules<Ttopics_keywordsDataTableRules, IAdvancedTopicsKeywords> {
public:
    static constexpr const char* RulesID = "ClientRules.Topics_Keywords";
    using TBizClientRules::TBizClientRules;
    void BeforePost(dataset::TDAMemTable& aTable) override;
};

class TBizTopicsPropertiesClientRules
    : public TBizClientRules<TtopicspropertiesDataTableRules, IAdvancedTopicsProperties> {
public:
    static constexpr const char* RulesID = "ClientRules.TopicsProperties";
    using TBizClientRules::TBizClientRules;
    void BeforePost(dataset::TDAMemTable& aTable) override;
    void AfterPost(dataset::TDAMemTable& aTable) override;
    void AfterDelete(dataset::TDAMemTable& aTable) override;
    void AfterRefresh(dataset::TDAMemTable& aTable) override;
};

class TBizTopicsTagsClientRules
    : public TBizClientRules<Ttopics_tagsDataTableRules, IAdvancedTopicsTags> {
public:
    static constexpr const char* RulesID = "ClientRules.Topics_Tags";
    using TBizClientRules::TBizClientRules;
    void BeforePost(dataset::TDAMemTable& aTable) override;
};

#undef FXN_DECLARE_STAMP_RULES

// Field rules: a change of the field posts a window message to every form and registered frame.
class TBizFldPostMessageClientRules : public dataset::TDAFieldRules {
public:
    TBizFldPostMessageClientRules(dataset::TDAMemTable& aTable, int aField, int aMessage)
        : dataset::TDAFieldRules(aTable, aField), FMessage(aMessage) {}
    void OnChange(dataset::TDAMemTable& aTable, int aField) override;

protected:
    const int FMessage;
};

#define FXN_DECLARE_PROJECT_FIELD_RULES(Class, id)       \
    class Class : public TBizFldPostMessageClientRules { \
    public:                                              \
        static constexpr const char* RulesID = id;       \
        Class(dataset::TDAMemTable& aTable, int aField); \
    };
FXN_DECLARE_PROJECT_FIELD_RULES(TBizFldProjectsAuthorClientRules, "ClientRules.Projects.Author")
FXN_DECLARE_PROJECT_FIELD_RULES(TBizFldProjectsCommentClientRules, "ClientRules.Projects.Comment")
FXN_DECLARE_PROJECT_FIELD_RULES(TBizFldProjectsCopyrightClientRules,
                                "ClientRules.Projects.Copyright")
FXN_DECLARE_PROJECT_FIELD_RULES(TBizFldProjectsSummaryClientRules, "ClientRules.Projects.Summary")
FXN_DECLARE_PROJECT_FIELD_RULES(TBizFldProjectsVersionClientRules, "ClientRules.Projects.Version")
#undef FXN_DECLARE_PROJECT_FIELD_RULES

// Posts the project-title message only when the row is the root topic.
class TBizFldTopicsCaptionClientRules : public TBizFldPostMessageClientRules {
public:
    static constexpr const char* RulesID = "ClientRules.Topics.Caption";
    TBizFldTopicsCaptionClientRules(dataset::TDAMemTable& aTable, int aField);
    void OnChange(dataset::TDAMemTable& aTable, int aField) override;
};

// Registers the 18 table classes, then the 6 field classes, under their ids (over the plain
// wrappers registered before them). Called once at start-up.
void RegisterClientRules();

}  // namespace fxn::data
