// Server table rules.
#include "server/Fxn.Svr.Rules.Server.h"

#include <map>
#include "core/base/u_Fxn_Utils.h"
#include "server/Fxn.Svr.Services.Application.Dll.h"

namespace fxn::svr {

using dataset::EDAConversionError;
using dataset::TDABusinessProcessor;
using dataset::TDADeltaChange;
using CT = dataset::TDADeltaChangeType;

QString NewTopicCaption() {
    return QStringLiteral("New topic");
}
QString ProjectKeywordsCaption() {
    return QStringLiteral("Project keywords");
}

QString GetBuiltInVariableCaption(const QString& anId) {
    static const std::map<QString, QString> captions = {
        {QStringLiteral("B9235B49A5C64DEEAD6502F78F73EC3D"), QStringLiteral("Project Title")},
        {QStringLiteral("AC51F826D7DC46FE87CA564F5541A6B7"), QStringLiteral("Project Copyright")},
        {QStringLiteral("CF7150479D3B46889E6D1C41742D7173"), QStringLiteral("Project Author")},
        {QStringLiteral("EEAE286DB25D4A9AB26A596ED5E76F39"), QStringLiteral("Project Version")},
        {QStringLiteral("3F8D1A5F6D97428C86FFC2BF75EA047C"), QStringLiteral("Project Summary")},
        {QStringLiteral("76216A9BE275454EA7B940F39655BE9E"), QStringLiteral("Project Comment")},
        {QStringLiteral("6B1CCA8480784B0DA83E2D173605ACEC"), QStringLiteral("Date")},
        {QStringLiteral("8A6A46D3C9D34B558D829A3EBDF9440D"), QStringLiteral("Date - long")},
        {QStringLiteral("AE9B94E597074036869BD4F5F6E43ED5"), QStringLiteral("Day")},
        {QStringLiteral("476707ED1F624EE48FF896D15DD5211A"), QStringLiteral("Day - long")},
        {QStringLiteral("3E656C47DBA342D8B1459F4A62A38956"), QStringLiteral("Month")},
        {QStringLiteral("D0BCC520090046CB9857363166EEB75C"), QStringLiteral("Month - long")},
        {QStringLiteral("48024B1A532C487987F5A4AC6F9F5148"), QStringLiteral("Current Date/Time")},
        {QStringLiteral("F8E10321CC6B4D6D981EB13776E2AA16"), QStringLiteral("Current Page Number")},
        {QStringLiteral("0A564A207AD24A2C8FA189CD7D5094E5"),
         QStringLiteral("Total Number of Pages")},
        {QStringLiteral("CA58D6C455B54579BB715B5963A94A82"), QStringLiteral("Time")},
        {QStringLiteral("BF107718A22A4A838A8BCBFB6939F484"), QStringLiteral("Time - long")},
        {QStringLiteral("28B12790AD814335B259D5BF8DC67AD1"), QStringLiteral("Topic Title")},
        {QStringLiteral("7F954CA9E198407099F1CF5A85D20F09"), QStringLiteral("Year")},
        {QStringLiteral("09911E0E49C44D75A706105FB8797E5A"), QStringLiteral("Year - long")},
    };
    auto it = captions.find(anId);
    return it == captions.end() ? QString() : it->second;
}

namespace {

bool insertOrUpdate(CT t) {
    return t == CT::ctInsert || t == CT::ctUpdate;
}

// The session's project id as text; a session without a project fails like a null value.
QString sessionProjectId(TDABusinessProcessor& p) {
    QVariant v = p.SessionValue ? p.SessionValue(QStringLiteral("ProjectID")) : QVariant();
    if (!v.isValid() || v.isNull())
        throw EDAConversionError(
            QStringLiteral("Could not convert variant of type (Null) into type (UnicodeString)"));
    return v.toString();
}

// Stamp and clean for every class with an idproject field.
#define FXN_STAMP() SetidprojectValue(sessionProjectId(FProcessor))
// Cleans a text field that the client changed (on an insert the old value is "").
#define FXN_CLEAN(f)                                                                     \
    do {                                                                                 \
        QString newValue = Get##f##Value();                                              \
        if (newValue != GetOld##f##Value()) Set##f##Value(RemoveControlChars(newValue)); \
    } while (0)

// Rules classes that only stamp the project.
#define FXN_STAMP_ONLY_RULES(Class, table)                                           \
    class Class : public T##table##BusinessProcessorRules {                          \
    public:                                                                          \
        using T##table##BusinessProcessorRules::T##table##BusinessProcessorRules;    \
        void BeforeProcessChange(TDABusinessProcessor& s, CT t, TDADeltaChange& c,   \
                                 bool& process) override {                           \
            if (insertOrUpdate(t)) FXN_STAMP();                                      \
            T##table##BusinessProcessorRules::BeforeProcessChange(s, t, c, process); \
        }                                                                            \
    };
FXN_STAMP_ONLY_RULES(TBizBuildsMetaServerRules, buildsmeta)
FXN_STAMP_ONLY_RULES(TBizBuilds_StatusServerRules, builds_status)
FXN_STAMP_ONLY_RULES(TBizBuilds_TagsServerRules, builds_tags)
FXN_STAMP_ONLY_RULES(TBizKeywordsMetaServerRules, keywordsmeta)
FXN_STAMP_ONLY_RULES(TBizLibraryItemsMetaServerRules, libraryitemsmeta)
FXN_STAMP_ONLY_RULES(TBizLibraryItemsContentServerRules, libraryitemscontent)
FXN_STAMP_ONLY_RULES(TBizProjectsServerRules, projects)
FXN_STAMP_ONLY_RULES(TBizProjectsMetaServerRules, projectsmeta)
FXN_STAMP_ONLY_RULES(TBizTagsServerRules, tags)
FXN_STAMP_ONLY_RULES(TBizTopicsMetaServerRules, topicsmeta)
FXN_STAMP_ONLY_RULES(TBizTopicsContentServerRules, topicscontent)
FXN_STAMP_ONLY_RULES(TBizTopicsPropertiesServerRules, topicsproperties)
FXN_STAMP_ONLY_RULES(TBizTopics_KeywordsServerRules, topics_keywords)
FXN_STAMP_ONLY_RULES(TBizTopics_TagsServerRules, topics_tags)

class TBizBuildsServerRules : public TbuildsBusinessProcessorRules {
public:
    using TbuildsBusinessProcessorRules::TbuildsBusinessProcessorRules;
    void BeforeProcessChange(TDABusinessProcessor& s, CT t, TDADeltaChange& c,
                             bool& process) override {
        if (insertOrUpdate(t)) {
            FXN_STAMP();
            FXN_CLEAN(name);
        }
        TbuildsBusinessProcessorRules::BeforeProcessChange(s, t, c, process);
    }
};

class TBizFxnMetaServerRules : public TfxnmetaBusinessProcessorRules {
public:
    using TfxnmetaBusinessProcessorRules::TfxnmetaBusinessProcessorRules;
    void BeforeProcessChange(TDABusinessProcessor& s, CT t, TDADeltaChange& c,
                             bool& process) override {
        if (insertOrUpdate(t)) {
            if (GetkeyValue() == QLatin1String("FxnVersion"))
                SetvalueValue(TFxnSvrServiceApplicationDll::ProgramVersion());
        } else {
            QString key = GetOldkeyValue();
            if (key == QLatin1String("FxnVersion") || key == QLatin1String("SchemaVersion"))
                process = false;
        }
        TfxnmetaBusinessProcessorRules::BeforeProcessChange(s, t, c, process);
    }
};

class TBizKeywordsServerRules : public TkeywordsBusinessProcessorRules {
public:
    using TkeywordsBusinessProcessorRules::TkeywordsBusinessProcessorRules;
    void BeforeProcessChange(TDABusinessProcessor& s, CT t, TDADeltaChange& c,
                             bool& process) override {
        if (insertOrUpdate(t)) {
            FXN_STAMP();
            if (GetidkeywordsValue() == QLatin1String(kRootKeywordId) &&
                GetcaptionValue() != ProjectKeywordsCaption())
                SetcaptionValue(ProjectKeywordsCaption());
            else
                FXN_CLEAN(caption);
        }
        TkeywordsBusinessProcessorRules::BeforeProcessChange(s, t, c, process);
    }
};

class TBizLibraryItemsServerRules : public TlibraryitemsBusinessProcessorRules {
public:
    using TlibraryitemsBusinessProcessorRules::TlibraryitemsBusinessProcessorRules;
    void BeforeProcessChange(TDABusinessProcessor& s, CT t, TDADeltaChange& c,
                             bool& process) override {
        if (insertOrUpdate(t)) {
            FXN_STAMP();
            if (!GetextensionIsNull() && !GetextensionValue().isEmpty()) {
                QString ext = FxnAsciiLower(GetextensionValue());
                if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
                SetextensionValue(ext);
            }
            if (GetkindValue() == kBuiltInVariableKind) {
                QString caption = GetBuiltInVariableCaption(GetidlibraryitemsValue());
                if (caption != GetcaptionValue()) SetcaptionValue(caption);
                if (GetsourceValue() != 1) SetsourceValue(1);
            }
        } else if (!GetOldkindIsNull() && GetOldkindValue() == kBuiltInVariableKind) {
            process = false;
        }
        TlibraryitemsBusinessProcessorRules::BeforeProcessChange(s, t, c, process);
    }
};

class TBizStatusServerRules : public TstatusBusinessProcessorRules {
public:
    using TstatusBusinessProcessorRules::TstatusBusinessProcessorRules;
    void BeforeProcessChange(TDABusinessProcessor& s, CT t, TDADeltaChange& c,
                             bool& process) override {
        if (insertOrUpdate(t))
            FXN_STAMP();
        else if (GetOldidstatusValue() == QLatin1String(kDefaultStatusId))
            process = false;
        TstatusBusinessProcessorRules::BeforeProcessChange(s, t, c, process);
    }
};

class TBizTopicsServerRules : public TtopicsBusinessProcessorRules {
public:
    using TtopicsBusinessProcessorRules::TtopicsBusinessProcessorRules;
    void BeforeProcessChange(TDABusinessProcessor& s, CT t, TDADeltaChange& c,
                             bool& process) override {
        if (insertOrUpdate(t)) {
            FXN_STAMP();
            if (GetcaptionIsNull())
                SetcaptionValue(NewTopicCaption());
            else
                FXN_CLEAN(caption);
            if (GetkindIsNull()) SetkindValue(0);
            if (GeticonindexIsNull() || GeticonindexValue() < -1) SeticonindexValue(-1);
            if (GetidtopicsValue() == QLatin1String(kRootTopicId)) SetvisibilityValue(0);
            if (t == CT::ctInsert)
                SetdatecreatedValue(QDateTime::currentDateTime());
            else
                SetdatemodifiedValue(QDateTime::currentDateTime());
        } else if (GetOldidtopicsValue() == QLatin1String(kRootTopicId)) {
            process = false;
        }
        TtopicsBusinessProcessorRules::BeforeProcessChange(s, t, c, process);
    }
};

#undef FXN_STAMP_ONLY_RULES
#undef FXN_CLEAN
#undef FXN_STAMP

const std::map<QString, QString>& rulesIds() {
    static const std::map<QString, QString> ids = {
        {QStringLiteral("builds"), QStringLiteral("ServerRules.Builds")},
        {QStringLiteral("buildsmeta"), QStringLiteral("ServerRules.BuildsMeta")},
        {QStringLiteral("builds_status"), QStringLiteral("ServerRules.Builds_Status")},
        {QStringLiteral("builds_tags"), QStringLiteral("ServerRules.Builds_Tags")},
        {QStringLiteral("fxnmeta"), QStringLiteral("ServerRules.FxnMeta")},
        {QStringLiteral("keywords"), QStringLiteral("ServerRules.Keywords")},
        {QStringLiteral("keywordsmeta"), QStringLiteral("ServerRules.KeywordsMeta")},
        {QStringLiteral("libraryitems"), QStringLiteral("ServerRules.LibraryItems")},
        {QStringLiteral("libraryitemsmeta"), QStringLiteral("ServerRules.LibraryItemsMeta")},
        {QStringLiteral("libraryitemscontent"), QStringLiteral("ServerRules.LibraryItemsContent")},
        {QStringLiteral("projects"), QStringLiteral("ServerRules.Projects")},
        {QStringLiteral("projectsmeta"), QStringLiteral("ServerRules.ProjectsMeta")},
        {QStringLiteral("status"), QStringLiteral("ServerRules.Status")},
        {QStringLiteral("tags"), QStringLiteral("ServerRules.Tags")},
        {QStringLiteral("topics"), QStringLiteral("ServerRules.Topics")},
        {QStringLiteral("topicsmeta"), QStringLiteral("ServerRules.TopicsMeta")},
        {QStringLiteral("topicscontent"), QStringLiteral("ServerRules.TopicsContent")},
        {QStringLiteral("topicsproperties"), QStringLiteral("ServerRules.TopicsProperties")},
        {QStringLiteral("topics_keywords"), QStringLiteral("ServerRules.Topics_Keywords")},
        {QStringLiteral("topics_tags"), QStringLiteral("ServerRules.Topics_Tags")},
    };
    return ids;
}

template <class T>
void reg(const char* id) {
    dataset::TDARulesRegistry::Instance().Register(
        QString::fromLatin1(id), [](TDABusinessProcessor& p) { return std::make_unique<T>(p); });
}

}  // namespace

QString ServerRulesIdOf(const QString& aTableName) {
    auto it = rulesIds().find(aTableName);
    return it == rulesIds().end() ? QString() : it->second;
}

void RegisterServerRules() {
    RegisterTypedRules();
    reg<TBizBuildsServerRules>("ServerRules.Builds");
    reg<TBizBuildsMetaServerRules>("ServerRules.BuildsMeta");
    reg<TBizBuilds_StatusServerRules>("ServerRules.Builds_Status");
    reg<TBizBuilds_TagsServerRules>("ServerRules.Builds_Tags");
    reg<TBizFxnMetaServerRules>("ServerRules.FxnMeta");
    reg<TBizKeywordsServerRules>("ServerRules.Keywords");
    reg<TBizKeywordsMetaServerRules>("ServerRules.KeywordsMeta");
    reg<TBizLibraryItemsServerRules>("ServerRules.LibraryItems");
    reg<TBizLibraryItemsMetaServerRules>("ServerRules.LibraryItemsMeta");
    reg<TBizLibraryItemsContentServerRules>("ServerRules.LibraryItemsContent");
    reg<TBizProjectsServerRules>("ServerRules.Projects");
    reg<TBizProjectsMetaServerRules>("ServerRules.ProjectsMeta");
    reg<TBizStatusServerRules>("ServerRules.Status");
    reg<TBizTagsServerRules>("ServerRules.Tags");
    reg<TBizTopicsServerRules>("ServerRules.Topics");
    reg<TBizTopicsMetaServerRules>("ServerRules.TopicsMeta");
    reg<TBizTopicsContentServerRules>("ServerRules.TopicsContent");
    reg<TBizTopicsPropertiesServerRules>("ServerRules.TopicsProperties");
    reg<TBizTopics_KeywordsServerRules>("ServerRules.Topics_Keywords");
    reg<TBizTopics_TagsServerRules>("ServerRules.Topics_Tags");
}

}  // namespace fxn::svr
