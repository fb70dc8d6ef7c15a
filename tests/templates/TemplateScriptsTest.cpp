// Runs the page scripts of the shipped templates the way the script-based generators do, against a
// small project behind a stand-in of the script API, and checks the files they print.
#include <cstdlib>
#include <map>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include "core/Fxn.Cli.Services.Utils.h"
#include "data/Fxn.Data.Domain.h"
#include "platform/script/Script.h"
#include "templates/u_Cli_GeneratorInfo.h"
#include "templates/u_Cli_Templates.h"

namespace fxn {
namespace {

using script::CallContext;
using script::Engine;
using script::ParamDecl;
using script::Value;

struct Topic {
    const char* id;
    const char* caption;
    const char* helpId;
    int level;
    // The value 2 marks a link topic: GetTopicUrlLink below answers for that kind alone. The tests
    // expect such a topic in contents lists but without a page of its own.
    int kind;
    // The number that the C header template prints as the value of a topic's constant, 10 for T1.
    int helpContext;
};

// The project: two levels of pages, a link to an outside address, markup in a caption; the
// default topic is T1.
const Topic kTopics[] = {
    {"T1", "Welcome", "welcome", 1, 0, 10},
    {"T2", "Getting started", "start", 2, 0, 20},
    {"T3", "Web site", "web", 1, 2, 30},
    {"T4", "Details & <notes>", "details", 1, 0, 40},
};

// The index: a keyword on two topics and a sub-keyword, and a keyword without generated topic.
struct Keyword {
    const char* id;
    const char* caption;
    int level;
    // Ids of the topics the keyword points to. The three lists hold 2, 1 and 0 entries, which
    // gives the 3 keyword entries expected in the Qt help project.
    QStringList topics;
};
const Keyword kKeywords[] = {
    {"K1", "start & go", 1, {"T1", "T2"}},
    {"K2", "details", 2, {"T4"}},
    {"K3", "unused", 1, {}},
};

// Returns a pointer into kTopics itself, not to a copy, because GetTopicParent compares addresses
// to know where to stop. An unknown id gives null, which callers have to handle.
const Topic* findTopic(const QString& id) {
    for (const Topic& t : kTopics)
        if (id == QLatin1String(t.id)) return &t;
    return nullptr;
}

// The stand-in API: the classes and functions the shipped templates call, with the signatures of
// the real API.
class FakeApi {
public:
    // Declares the whole API in one unit and then installs the hook that binds its instances. This
    // must be done before a script is compiled. The registered functions keep pointers to this
    // object and to info, so both must outlive the last run.
    FakeApi(Engine& engine, TFxnGeneratorInfo& info) : info_(info) {
        script::Unit& u = engine.addUnit(QStringLiteral("FxnApi"));
        u.addArrayType("TStringDynArray", "String");
        u.addRecord("TFxnTopicsInfo", {{"Id", "String"},
                                       {"Caption", "String"},
                                       {"HelpId", "String"},
                                       {"HelpContext", "Integer"},
                                       {"Kind", "Integer"},
                                       {"Order", "Integer"},
                                       {"Visibility", "Integer"}});
        u.addArrayType("TFxnTopicsInfoArray", "TFxnTopicsInfo");
        // The topic kinds, as the real API declares them.
        const std::pair<const char*, TFxnTopicKind> kinds[] = {{"htkNormal", TFxnTopicKind::Normal},
                                                               {"htkEmpty", TFxnTopicKind::Empty},
                                                               {"htkUrl", TFxnTopicKind::Url},
                                                               {"htkFile", TFxnTopicKind::File}};
        for (const auto& [name, kind] : kinds)
            u.addConstant(QLatin1String(name), QStringLiteral("Integer"), FxnTopicKindValue(kind));
        u.addRecord("TFxnKeywordsInfo",
                    {{"Id", "String"}, {"Caption", "String"}, {"ParentId", "String"}});
        u.addArrayType("TFxnKeywordsInfoArray", "TFxnKeywordsInfo");

        // Shorthand for a String parameter without a default value.
        auto str = [](const char* name) { return ParamDecl{name, "String"}; };
        // Turns a plain function on a topic into a script method: it looks up the id in the first
        // argument and gives an empty string for an unknown one. It takes a function pointer, so
        // the lambdas passed in cannot capture anything, and the returned closure holds its own
        // copy of that pointer.
        auto topicText = [](QString (*fn)(const Topic&)) {
            return [fn](CallContext& c) {
                const Topic* t = findTopic(c.argStr(0));
                c.setResult(Value::fromStr(t ? fn(*t) : QString()));
            };
        };
        script::ClassDecl& topics = u.addClass("TFxnTopics");
        topics.addMethod("GetTopicHelpId", {str("aTopicId")}, "String",
                         topicText([](const Topic& t) { return QString::fromUtf8(t.helpId); }));
        topics.addMethod(
            "GetTopicUrlLink", {str("aTopicId")}, "String", topicText([](const Topic& t) {
                // The "&" in the address is there for the escaping checks: "&amp;" in the HTML
                // contents, "%26" in the script data, and unchanged in Markdown.
                return t.kind == 2 ? QStringLiteral("https://example.org/?a=1&b=2") : QString();
            }));
        topics.addMethod("GetTopicContentAsHtml", {str("aTopicId")}, "String",
                         topicText([](const Topic& t) {
                             // The text carries the help id, so a page with the wrong topic's
                             // content is noticed. It is also the sentence expected as description
                             // where a topic has none of its own.
                             return QStringLiteral("<p>Text of %1.</p>").arg(t.helpId);
                         }));
        topics.addMethod(
            "GetTopicContentAsMarkdown", {str("aTopicId")}, "String",
            topicText([](const Topic& t) { return QStringLiteral("Text of %1.").arg(t.helpId); }));
        topics.addMethod("GetTopicHeaderTextCalculated", {str("aTopicId")}, "String",
                         topicText([](const Topic& t) { return QString::fromUtf8(t.caption); }));
        topics.addMethod("GetTopicFooterTextCalculated", {str("aTopicId")}, "String",
                         topicText([](const Topic&) { return QString(); }));
        topics.addMethod("GetTopicCaption", {str("aTopicId")}, "String",
                         topicText([](const Topic& t) { return QString::fromUtf8(t.caption); }));
        // One topic has a description of its own (with markup in it); the others have none.
        topics.addMethod(
            "GetTopicDescription", {str("aTopicId")}, "String", topicText([](const Topic& t) {
                // The blanks at both ends are part of the test: the HTML page must show the
                // description trimmed as well as escaped.
                return qstrcmp(t.helpId, "start") == 0 ? QStringLiteral(" First steps & <setup> ")
                                                       : QString();
            }));
        topics.addMethod("GetTopicLevel", {str("aTopicId")}, "Integer", [](CallContext& c) {
            const Topic* t = findTopic(c.argStr(0));
            c.setResult(Value::fromInt(t ? t->level : -1));
        });
        // The parent: the nearest topic before with a lower level, else the project's root.
        topics.addMethod("GetTopicParent", {str("aTopicId")}, "String", [](CallContext& c) {
            QString parent = QStringLiteral("ROOT");
            const Topic* t = findTopic(c.argStr(0));
            // The last match before the topic itself wins. For T2 (level 2) that is T1 (level 1).
            // For T4 (level 1) nothing lies lower, so "ROOT" stays. An unknown id matches nothing
            // and gives "ROOT" too.
            for (const Topic& p : kTopics) {
                if (&p == t) break;
                if (t && p.level < t->level) parent = QString::fromUtf8(p.id);
            }
            c.setResult(Value::fromStr(parent));
        });
        topics.addMethod("GetTopicKind", {str("aTopicId")}, "Integer", [](CallContext& c) {
            const Topic* t = findTopic(c.argStr(0));
            c.setResult(Value::fromInt(t ? t->kind : -1));
        });
        // Serves both the full list and the generated list, so the flags scripts pass have no
        // effect. It returns the four topics in table order, the link topic included, and does not
        // fill the Order and Visibility fields.
        auto topicList = [](CallContext& c) {
            Value list = c.newArray("TFxnTopicsInfoArray");
            for (const Topic& t : kTopics) {
                Value r = c.newRecord("TFxnTopicsInfo");
                r.setField("Id", Value::fromStr(t.id));
                r.setField("Caption", Value::fromStr(QString::fromUtf8(t.caption)));
                r.setField("HelpId", Value::fromStr(t.helpId));
                r.setField("HelpContext", Value::fromInt(t.helpContext));
                r.setField("Kind", Value::fromInt(t.kind));
                list.append(r);
            }
            c.setResult(list);
        };
        // The last two values of the parameter say that it has a default and what that is, so a
        // script may leave the argument out.
        topics.addMethod(
            "GetTopicList",
            {ParamDecl{"aIncludingProjectTopic", "Boolean", script::ParamMode::Value, true, false}},
            "TFxnTopicsInfoArray", topicList);
        script::ClassDecl& topicsEx = u.addClass("TFxnTopicsEx");
        topicsEx.addMethod(
            "GetTopicListGenerated",
            {ParamDecl{"doExcludeHiddenInToc", "Boolean", script::ParamMode::Value, true, false},
             ParamDecl{"aIncludingProjectTopic", "Boolean", script::ParamMode::Value, true, false}},
            "TFxnTopicsInfoArray", topicList);
        // A topic counts as generated if its id is in the table; both flags are ignored.
        topicsEx.addMethod(
            "GetTopicIsGenerated",
            {str("aTopicId"),
             ParamDecl{"doExcludeHiddenInToc", "Boolean", script::ParamMode::Value, true, false},
             ParamDecl{"doCheckParentVisibilityToo", "Boolean", script::ParamMode::Value, true,
                       true}},
            "Boolean", [](CallContext& c) {
                c.setResult(Value::fromBool(findTopic(c.argStr(0)) != nullptr));
            });
        // Answers with an empty list whatever the parent, so a template that relied on it for
        // nesting would print no children. The nesting checked below has to come from levels and
        // parents.
        topicsEx.addMethod("GetTopicDirectChildrenListGenerated",
                           {str("aParentId"), ParamDecl{"doExcludeHiddenInToc", "Boolean",
                                                        script::ParamMode::Value, true, false}},
                           "TFxnTopicsInfoArray",
                           [](CallContext& c) { c.setResult(c.newArray("TFxnTopicsInfoArray")); });

        // The text is captured by value because the method runs long after this constructor has
        // returned.
        auto fixed = [](QString text) {
            return [text](CallContext& c) { c.setResult(Value::fromStr(text)); };
        };
        script::ClassDecl& projects = u.addClass("TFxnProjects");
        // The "&" has to be escaped to suit each target: "&amp;" in HTML and XML, "\&" in the
        // Markdown heading, and left alone in the compiled help project.
        projects.addMethod("GetProjectTitle", {}, "String", fixed("Sample & Co"));
        projects.addMethod("GetProjectAuthor", {}, "String", fixed("A. Writer"));
        // Comes back in the Qt help test as the last part of the namespace, org.folionix.0A1B2C.
        projects.addMethod("GetProjectId", {}, "String", fixed("0A1B2C"));
        projects.addMethod("GetProjectCssContent", {}, "String", fixed("p { margin: 0; }"));
        projects.addMethod("GetProjectDefaultTopic", {}, "String", fixed("T1"));
        // 0x409 is expected in the compiled help project padded to four digits, as 0x0409.
        projects.addMethod("GetProjectLanguage", {}, "Integer",
                           [](CallContext& c) { c.setResult(Value::fromInt(0x409)); });
        projects.addMethod("GetProjectLanguageCodeAsHtml", {ParamDecl{"ShortFormat", "Boolean"}},
                           "String", fixed("en"));

        script::ClassDecl& buildsMetaEx = u.addClass("TFxnBuildsMetaEx");
        // These two values have to arrive unchanged in the window line of the compiled help
        // project, so any distinctive text serves.
        buildsMetaEx.addMethod("GetChmButtonVisibilityHex", {str("aBuildId")}, "String",
                               fixed("0x3006"));
        buildsMetaEx.addMethod("GetChmNavigationPaneStyleHex", {str("aBuildId")}, "String",
                               fixed("0x2520"));

        script::ClassDecl& builds = u.addClass("TFxnBuilds");
        // Ignores the build id and answers with the extension of the template being run. It reads
        // info_ on every call, so it needs no update when the template changes.
        builds.addMethod("GetBuildKind", {str("aBuildId")}, "String", [this](CallContext& c) {
            c.setResult(Value::fromStr(info_.GetTemplateInfo().extension));
        });
        // No window settings stored: every value is its default.
        script::ClassDecl& buildsMeta = u.addClass("TFxnBuildsMeta");
        buildsMeta.addMethod(
            "GetItemMetaStringValue",
            {str("anItemId"), str("aKey"),
             ParamDecl{"aDefaultValue", "String", script::ParamMode::Value, true, QString()}},
            "String", [](CallContext& c) { c.setResult(Value::fromStr(c.argStr(2))); });
        buildsMeta.addMethod(
            "GetItemMetaBoolValue",
            {str("anItemId"), str("aKey"),
             ParamDecl{"aDefaultValue", "Boolean", script::ParamMode::Value, true, false}},
            "Boolean", [](CallContext& c) { c.setResult(Value::fromBool(c.argBool(2))); });

        script::ClassDecl& keywords = u.addClass("TFxnKeywords");
        // ParentId is not filled; a keyword's place in the tree can be told from the list order
        // together with GetKeywordLevel, as K2 on level 2 follows K1 on level 1.
        keywords.addMethod("GetKeywordList",
                           {ParamDecl{"aIncludingProjectKeyword", "Boolean",
                                      script::ParamMode::Value, true, false}},
                           "TFxnKeywordsInfoArray", [](CallContext& c) {
                               Value list = c.newArray("TFxnKeywordsInfoArray");
                               for (const Keyword& k : kKeywords) {
                                   Value r = c.newRecord("TFxnKeywordsInfo");
                                   r.setField("Id", Value::fromStr(k.id));
                                   r.setField("Caption",
                                              Value::fromStr(QString::fromUtf8(k.caption)));
                                   list.append(r);
                               }
                               c.setResult(list);
                           });
        keywords.addMethod("GetKeywordLevel", {str("aKeywordId")}, "Integer", [](CallContext& c) {
            int level = -1;
            for (const Keyword& k : kKeywords)
                if (c.argStr(0) == QLatin1String(k.id)) level = k.level;
            c.setResult(Value::fromInt(level));
        });
        script::ClassDecl& topicsKeywords = u.addClass("TFxnTopicsKeywordsEx");
        // A keyword without topics gives an empty list, and so does an unknown id. The templates
        // have to leave such a keyword out, which the tests check with K3.
        topicsKeywords.addMethod("GetGeneratedTopicsAssociatedWithKeyword", {str("aKeywordId")},
                                 "TStringDynArray", [](CallContext& c) {
                                     Value list = c.newArray("TStringDynArray");
                                     for (const Keyword& k : kKeywords)
                                         if (c.argStr(0) == QLatin1String(k.id))
                                             for (const QString& t : k.topics)
                                                 list.append(Value::fromStr(t));
                                     c.setResult(list);
                                 });

        script::ClassDecl& library = u.addClass("TFxnLibraryItems");
        library.addMethod("GetItemSource", {str("anItemId")}, "Integer",
                          [](CallContext& c) { c.setResult(Value::fromInt(-1)); });
        library.addMethod("GetItemCaption", {str("anItemId")}, "String", fixed(""));
        library.addMethod("GetItemExtension", {str("anItemId")}, "String", fixed(""));

        script::ClassDecl& search = u.addClass("TFxnJsSearchEngine");
        // The search engine is reduced to a record of which topics were handed in and in what
        // order; the text to be indexed is dropped. GetJsData joins the ids, so T1 to T4 come out
        // as "var aTl=[T1,T2,T3,T4];".
        search.addMethod("ClearSearchData", {}, "", [this](CallContext&) { searchData_.clear(); });
        search.addMethod(
            "AddSearchData",
            {str("aSearchData"), str("aAssociatedTopicId"),
             ParamDecl{"nMinWordLength", "Integer", script::ParamMode::Value, true, 3}},
            "", [this](CallContext& c) { searchData_ << c.argStr(1); });
        search.addMethod("GetJsData", {}, "String", [this](CallContext& c) {
            c.setResult(Value::fromStr(QStringLiteral("var aTl=[%1];").arg(searchData_.join(','))));
        });

        script::ClassDecl& utils = u.addClass("TFxnUtils");
        // The encoders call the program's real service class, not an imitation, so the escaped
        // text in the tests is what the real functions produce.
        utils.addMethod("UrlEncode", {str("S")}, "String", [this](CallContext& c) {
            c.setResult(Value::fromStr(utils_.UrlEncode(c.argStr(0))));
        });

        addGeneratorInfo(u);

        // Wraps a text function of the service class, given as a member pointer, so that functions
        // with the same signature share one adapter. TColorToHex takes a number and therefore has
        // its own lambda.
        auto text = [this](QString (IFxnCliServiceUtils::*fn)(const QString&)) {
            return [this, fn](CallContext& c) {
                c.setResult(Value::fromStr((utils_.*fn)(c.argStr(0))));
            };
        };
        u.addFunction("HTMLEncode", {str("AStr")}, "String",
                      text(&IFxnCliServiceUtils::HTMLEncode));
        u.addFunction("HTMLEscape", {str("S")}, "String", text(&IFxnCliServiceUtils::HTMLEscape));
        u.addFunction("HTMLToText", {str("HtmlInput")}, "String",
                      text(&IFxnCliServiceUtils::HTMLToText));
        u.addFunction("JSEncode", {str("S")}, "String", text(&IFxnCliServiceUtils::JSEncode));
        u.addFunction(
            "TColorToHex", {ParamDecl{"Color", "Integer"}}, "String", [this](CallContext& c) {
                c.setResult(Value::fromStr(utils_.TColorToHex(static_cast<TColor>(c.argInt(0)))));
            });

        // Declares the global objects scripts use. The type is the name with a "T" in front, so a
        // new entry here needs a class of that name above and a binding in the hook below.
        for (const char* name :
             {"FxnTopics", "FxnTopicsEx", "FxnProjects", "FxnBuilds", "FxnBuildsMeta",
              "FxnBuildsMetaEx", "FxnKeywords", "FxnTopicsKeywordsEx", "FxnLibraryItems",
              "FxnJsSearchEngine", "FxnGeneratorInfo", "FxnUtils"})
            u.addInstance(name, QStringLiteral("T") + name);
        // Gives the declared instances their native object. Most are bound to this object merely
        // to have one, as their methods work from captures and the tables above and do not read
        // self().
        engine.instanceHook = [this](const QString& unit, script::InstanceBinder& b) {
            if (unit != QLatin1String("FxnApi")) return;
            for (const char* name :
                 {"FxnTopics", "FxnTopicsEx", "FxnProjects", "FxnBuilds", "FxnBuildsMeta",
                  "FxnBuildsMetaEx", "FxnKeywords", "FxnTopicsKeywordsEx", "FxnLibraryItems",
                  "FxnJsSearchEngine", "FxnUtils"})
                b.bind(name, this);
            // This one must be bound to the generator info itself, because ctx() casts the bound
            // pointer back to that type.
            b.bind("FxnGeneratorInfo", &info_);
        };
    }

    TFxnCliServiceUtils utils_;

private:
    // Gets the generator info a script method was called on. The cast is unchecked and holds
    // because FxnGeneratorInfo alone is bound to such an object. Being static, it can be used in
    // lambdas that capture nothing.
    static TFxnGeneratorInfo& ctx(CallContext& c) {
        return *static_cast<TFxnGeneratorInfo*>(c.self());
    }

    void addGeneratorInfo(script::Unit& u) {
        // Scripts see just these two fields of the template, and GetTemplateInfo fills both.
        u.addRecord("TFxnTemplateInfo", {{"name", "String"}, {"kind", "String"}});
        script::ClassDecl& gi = u.addClass("TFxnGeneratorInfo");
        // Declares a string property together with the methods behind it, Get and Set plus the
        // property name, which are private so that scripts go through the property. With a null
        // setter no Set method is added and the property is read-only, as for FolionixVersion.
        auto strProp = [&](const char* name, QString (TFxnGeneratorInfo::*get)() const,
                           void (TFxnGeneratorInfo::*set)(const QString&)) {
            const QString n = QString::fromLatin1(name);
            // The member pointer is captured by value: it is a parameter of strProp and would be
            // gone by the time a script reads the property.
            gi.addMethod("Get" + n, {}, "String", [get](CallContext& c) {
                  c.setResult(Value::fromStr((ctx(c).*get)()));
              }).visibility = script::Visibility::Private;
            if (set)
                gi.addMethod("Set" + n, {ParamDecl{"Value", "String"}}, "", [set](CallContext& c) {
                      (ctx(c).*set)(c.argStr(0));
                  }).visibility = script::Visibility::Private;
            gi.addProperty(n, "String", "Get" + n, set ? "Set" + n : QString());
        };
        strProp("CurrentBuildId", &TFxnGeneratorInfo::GetCurrentBuildId,
                &TFxnGeneratorInfo::SetCurrentBuildId);
        strProp("CurrentFile", &TFxnGeneratorInfo::GetCurrentFile,
                &TFxnGeneratorInfo::SetCurrentFile);
        strProp("CurrentTopic", &TFxnGeneratorInfo::GetCurrentTopic,
                &TFxnGeneratorInfo::SetCurrentTopic);
        strProp("FolionixVersion", &TFxnGeneratorInfo::GetFolionixVersion, nullptr);
        strProp("OutputDir", &TFxnGeneratorInfo::GetOutputDir, &TFxnGeneratorInfo::SetOutputDir);
        strProp("OutputDirLib", &TFxnGeneratorInfo::GetOutputDirLib,
                &TFxnGeneratorInfo::SetOutputDirLib);
        strProp("OutputFile", &TFxnGeneratorInfo::GetOutputFile, &TFxnGeneratorInfo::SetOutputFile);
        gi.addMethod("GetForceOutputEncoding", {}, "Boolean", [](CallContext& c) {
              c.setResult(Value::fromBool(ctx(c).GetForceOutputEncoding()));
          }).visibility = script::Visibility::Private;
        gi.addMethod("SetForceOutputEncoding", {ParamDecl{"Value", "Boolean"}}, "",
                     [](CallContext& c) { ctx(c).SetForceOutputEncoding(c.argBool(0)); })
            .visibility = script::Visibility::Private;
        gi.addProperty("ForceOutputEncoding", "Boolean", "GetForceOutputEncoding",
                       "SetForceOutputEncoding");
        // Builds a new record from the current template on each read.
        gi.addMethod("GetTemplateInfo", {}, "TFxnTemplateInfo", [](CallContext& c) {
              Value r = c.newRecord("TFxnTemplateInfo");
              r.setField("name", Value::fromStr(ctx(c).GetTemplateInfo().name));
              r.setField("kind", Value::fromStr(ctx(c).GetTemplateInfo().kind));
              c.setResult(r);
          }).visibility = script::Visibility::Private;
        gi.addProperty("TemplateInfo", "TFxnTemplateInfo", "GetTemplateInfo", QString());
        gi.addMethod("GetCustomSettingValue", {ParamDecl{"aCustomSetting", "String"}}, "Variant",
                     [](CallContext& c) {
                         c.setResult(Value::fromVariant(ctx(c).GetCustomSettingValue(c.argStr(0))));
                     });
        gi.addMethod("GetAssetsList", {}, "TStringDynArray", [](CallContext& c) {
            Value list = c.newArray("TStringDynArray");
            for (const QString& f : ctx(c).GetAssetsList()) list.append(Value::fromStr(f));
            c.setResult(list);
        });
        // The list grows while scripts print, since the output callback in runTemplate adds a file
        // with its first piece. A script therefore sees the files printed before the moment it
        // asks.
        gi.addMethod("GetGeneratedFiles", {}, "TStringDynArray", [](CallContext& c) {
            Value list = c.newArray("TStringDynArray");
            for (const QString& f : ctx(c).GetGeneratedFiles()) list.append(Value::fromStr(f));
            c.setResult(list);
        });
    }

    // A reference to the object that runTemplate changes between scripts, so the API reflects the
    // current file without being told.
    TFxnGeneratorInfo& info_;
    QStringList searchData_;
};

// What a build of one template printed: file name -> text.
struct BuildOutput {
    // Keys are the names scripts assign to CurrentFile, relative to the output folder and with
    // their subfolder, such as "OEBPS/content.opf". Nothing is written to disk on the way.
    std::map<QString, QString> files;
    // Unreadable scripts and the messages of compiling and running, gathered over the scripts of
    // one template. The tests expect it to be empty.
    QStringList messages;
};

// Runs every ".pas." file of the template folder in name order, as the script generators do:
// each prints into its own name without ".pas" until it names another file.
BuildOutput runTemplate(const TFxnTemplateInfo& aTemplate) {
    BuildOutput out;
    TFxnCliServiceUtils utils;
    TFxnGeneratorInfo info(nullptr, &utils);
    info.SetTemplateInfo(aTemplate);
    info.OutputDir = QStringLiteral("/out/");
    // The base name "Sample" is what the tests look for wherever a template names a file after the
    // output, as in Sample.html, Sample.md and Sample.qhp.
    info.OutputFile = QStringLiteral("/out/Sample.") + aTemplate.extension;
    info.SetOutputDirLib(QStringLiteral("lib/"));
    // The assets are copied before the scripts run.
    const QDir assets(aTemplate.folder + QStringLiteral("/assets"));
    // Sorted by name so that the list, and what scripts print from it, does not depend on the file
    // system's order.
    for (const QString& name : assets.entryList(QDir::Files, QDir::Name))
        info._AssetsList() << name;
    info.FolionixVersion = QStringLiteral("Folionix 7.0.0.0");
    Engine engine;
    // Has to stay in scope until the last script has run, because the engine's functions and its
    // hook point into it.
    FakeApi api(engine, info);
    // Looks up the current file anew for each piece, so a script that changes CurrentFile halfway
    // sends its further output to the other file. Returning to an earlier name appends to what is
    // already there.
    engine.output = [&](const QString& piece) {
        const QString full = info.OutputDir + info.GetCurrentFile();
        // This test must come before the "+=" below, which creates the map entry. In the other
        // order the name would be found at once and no file would be listed as generated.
        if (out.files.find(info.GetCurrentFile()) == out.files.end())
            info._GeneratedFiles() << full;
        out.files[info.GetCurrentFile()] += piece;
    };
    const QDir dir(aTemplate.folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (!name.contains(QLatin1String(".pas."))) continue;
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            out.messages << name + ": unreadable";
            continue;
        }
        // Cuts the four characters ".pas" out of the middle, so "page.pas.html" starts printing
        // into "page.html". A script that names its own files replaces this value.
        info.SetCurrentFile(QString(name).remove(name.indexOf(QLatin1String(".pas")), 4));
        // Reset for each script, so that a flag set by one does not carry over to the next.
        info.SetForceOutputEncoding(false);
        QList<script::Message> messages;
        auto program = engine.compile(QString::fromUtf8(f.readAll()), name, true, messages);
        // A program with compile errors is not run, but its messages are still collected below.
        // The same list receives the messages of the run.
        if (!program->hasErrors()) engine.execute(*program, messages);
        // Messages are taken over whatever their severity, so a mere warning is enough to fail a
        // test that expects none.
        for (const script::Message& m : messages)
            out.messages
                << QStringLiteral("%1(%2, %3): %4").arg(name).arg(m.line).arg(m.column).arg(m.text);
    }
    return out;
}

// Relies on FXN_BIN_DIR being set, which the fixture's SetUp has checked before a test body gets
// here.
TFxnTemplateInfo shippedTemplate(const char* kind) {
    struct Roots : IFxnTemplateRoots {
        QString GetTemplatesSystemPath() override {
            // The shipped copy beside the program: the build puts the shared page script in.
            return QString::fromLocal8Bit(std::getenv("FXN_BIN_DIR")) + "/Templates/";
        }
        // An empty user root keeps templates installed on the developer's machine out of the test.
        QString GetTemplatesUserPath() override { return QString(); }
    } roots;
    return TFxnTemplates(roots).GetDefaultTemplateFor(kind);
}

// Matches the exact text including its case, so "<LI>" in the compiled help files and "<li>" in
// the web pages are separate searches, and a tag with attributes is not counted as "<ul>".
int count(const QString& text, const char* what) {
    return int(text.count(QLatin1String(what)));
}

// The text is well-formed XML (the XHTML pages and the package, navigation and help project
// files).
void expectXml(const BuildOutput& out, const QString& file) {
    // The assertion leaves this helper before files.at could throw for a missing name. It does not
    // end the calling test, which goes on with its next check.
    ASSERT_TRUE(out.files.count(file)) << file.toStdString();
    // The reader also reports the end after an error, so the loop stops at the first fault and the
    // check below tells it from a normal end.
    QXmlStreamReader xml(out.files.at(file));
    while (!xml.atEnd()) xml.readNext();
    EXPECT_FALSE(xml.hasError()) << file.toStdString() << ": " << xml.errorString().toStdString()
                                 << " at line " << xml.lineNumber();
}

class TemplateScripts : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so the bodies need no check of their
        // own.
        if (!std::getenv("FXN_BIN_DIR")) GTEST_SKIP() << "FXN_BIN_DIR is not set";
    }
    // Runs the shipped template of a kind and fails the calling test if a script gave any message.
    // It uses EXPECT because the ASSERT macros need a function returning void; the output is
    // returned in either case.
    BuildOutput build(const char* kind) {
        const TFxnTemplateInfo t = shippedTemplate(kind);
        EXPECT_FALSE(t.folder.isEmpty()) << kind;
        BuildOutput out = runTemplate(t);
        EXPECT_TRUE(out.messages.isEmpty()) << out.messages.join('\n').toStdString();
        // FXN_TEMPLATE_DUMP names a folder to keep the printed files in, for a look by hand.
        if (const char* dump = std::getenv("FXN_TEMPLATE_DUMP")) {
            const QString root = QString::fromLocal8Bit(dump) + QLatin1Char('/') + kind;
            for (const auto& [name, text] : out.files) {
                // Names may contain folders, as in "META-INF/container.xml", so the folder of each
                // file is created first.
                QDir().mkpath(QFileInfo(root + QLatin1Char('/') + name).absolutePath());
                QFile f(root + QLatin1Char('/') + name);
                // A file that cannot be opened is passed over: the dump is an aid for reading and
                // has no say in the result.
                if (f.open(QIODevice::WriteOnly)) f.write(text.toUtf8());
            }
        }
        return out;
    }
};

TEST_F(TemplateScripts, HtmlSite) {
    const BuildOutput out = build("html");
    for (const char* f :
         {"Sample.html", "welcome.html", "start.html", "details.html", "toc.html", "toc-data.js",
          "style.css", "project.css", "search.html", "search-data.js"})
        EXPECT_TRUE(out.files.count(f)) << f;
    EXPECT_FALSE(out.files.count("web.html"));  // a link topic has no page
    EXPECT_FALSE(out.files.count("pages.html"));
    EXPECT_FALSE(out.files.count("index.html"));  // the start page is named like the output

    // The start page opens the default topic.
    const QString& start = out.files.at("Sample.html");
    EXPECT_TRUE(start.contains("<title>Sample &amp; Co</title>"));
    // The start page carries no topic itself but refreshes at once to the page of the default
    // topic, T1, whose file is named by its help id.
    EXPECT_TRUE(start.contains("content=\"0; url=welcome.html\""));

    // The contents once as data, escaped for the script, and once as nested lists.
    EXPECT_EQ(out.files.at("toc-data.js"),
              "var fxnToc=[[1,'welcome%2Ehtml','Welcome'],[2,'start%2Ehtml','Getting%20started'],"
              "[1,'https%3A//example%2Eorg/%3Fa%3D1%26b%3D2','Web%20site'],"
              "[1,'details%2Ehtml','Details%20%26%20%3Cnotes%3E']];\r\n");
    const QString& toc = out.files.at("toc.html");
    // A link topic does appear in the contents, with its outside address in place of a page name
    // and the "&" escaped for the attribute.
    EXPECT_TRUE(toc.contains("<a href=\"https://example.org/?a=1&amp;b=2\">Web site</a>"));
    EXPECT_TRUE(
        toc.contains("<li><a href=\"welcome.html\">Welcome</a><ul><li><a "
                     "href=\"start.html\">Getting started</a></li></ul></li>"));
    // Equal counts show that the lists opened for deeper levels are closed again. The four entries
    // are the four topics, the link topic included.
    EXPECT_EQ(count(toc, "<ul>"), count(toc, "</ul>"));
    EXPECT_EQ(count(toc, "<li>"), 4);
    EXPECT_EQ(count(toc, "<li>"), count(toc, "</li>"));

    // A page: its own contents entry named, breadcrumb, previous and next past the link topic.
    const QString& details = out.files.at("details.html");
    EXPECT_TRUE(details.contains("<h1>Details &amp; &lt;notes&gt;</h1>"));
    EXPECT_TRUE(details.contains("<title>Details &amp; &lt;notes&gt; - Sample &amp; Co</title>"));
    EXPECT_TRUE(details.contains("<p>Text of details.</p>"));
    EXPECT_TRUE(details.contains("data-current=\"details.html\""));
    // The topic just before T4 is the link T3. It has no page to go to, so the previous link leads
    // to T2.
    EXPECT_TRUE(details.contains("<a href=\"start.html\" rel=\"prev\">Getting started</a>"));
    // T4 is the last topic, so it has no next link.
    EXPECT_FALSE(details.contains("rel=\"next\""));
    // The page frame is printed once per file, so a topic page must not contain a second one.
    EXPECT_EQ(count(details, "<html"), 1);
    const QString& second = out.files.at("start.html");
    // The trail follows GetTopicParent: T2 lies under T1, and above T1 comes the project, shown by
    // its title and linked to the start page.
    EXPECT_TRUE(second.contains(
        "<nav class=\"fxn-crumbs\" aria-label=\"Breadcrumb\"><a href=\"Sample.html\">Sample "
        "&amp; Co</a> &gt; <a href=\"welcome.html\">Welcome</a></nav>"));
    EXPECT_TRUE(second.contains("<a href=\"welcome.html\" rel=\"prev\">Welcome</a>"));
    // The page's description: the topic's own, escaped and trimmed, else its first sentence.
    EXPECT_TRUE(
        second.contains("<meta name=\"description\" content=\"First steps &amp; &lt;setup&gt;\">"));
    EXPECT_TRUE(details.contains("<meta name=\"description\" content=\"Text of details.\">"));
    // Landmarks and the skip link to the topic.
    for (const char* mark :
         {"<a class=\"fxn-skip\" href=\"#fxn-main\">", "<header class=\"fxn-bar\">",
          "<nav class=\"fxn-toc\" id=\"fxn-toc\" aria-label=\"Contents\"",
          "<main class=\"fxn-topic\" id=\"fxn-main\">", "</main>",
          "<nav class=\"fxn-prevnext\" aria-label=\"Previous and next\">",
          "<link rel=\"icon\" href=\"favicon.svg\""})
        EXPECT_EQ(count(second, mark), 1) << mark;
    EXPECT_TRUE(
        second.contains("<a href=\"details.html\" rel=\"next\">Details &amp; "
                        "&lt;notes&gt;</a>"));

    EXPECT_TRUE(out.files.at("style.css").contains("#1F5F8B"));
    EXPECT_EQ(out.files.at("project.css"), "p { margin: 0; }");
    // T3 is in the search data although it has no page: the script hands over the four topics in
    // their order.
    EXPECT_TRUE(out.files.at("search-data.js").startsWith("var aTl=[T1,T2,T3,T4];"));
}

TEST_F(TemplateScripts, HtmlSiteWithoutSearch) {
    // Works on its own copy with a changed setting, so it calls runTemplate directly; build()
    // would fetch the template afresh. The message check of build() is repeated for the same
    // reason.
    TFxnTemplateInfo t = shippedTemplate("html");
    for (TFxnTemplateVariableInfo& v : t.variables)
        if (v.id == QLatin1String("ShowSearch")) v.default_ = "0";
    const BuildOutput out = runTemplate(t);
    EXPECT_TRUE(out.messages.isEmpty()) << out.messages.join('\n').toStdString();
    EXPECT_FALSE(out.files.count("search.html"));
    EXPECT_FALSE(out.files.count("search-data.js"));
    EXPECT_FALSE(out.files.at("welcome.html").contains("fxn-search"));
    // Shows that the scripts still printed the rest of the site, and that the missing search files
    // are not the result of an aborted run.
    EXPECT_TRUE(out.files.count("details.html"));
}

TEST_F(TemplateScripts, Markdown) {
    const BuildOutput out = build("markdown");
    // the index is named like the build's output; captions are escaped
    const QString& index = out.files.at("Sample.md");
    EXPECT_TRUE(index.startsWith("# Sample \\& Co\r\n")) << index.toStdString();
    // A second-level topic is indented by two spaces, which makes it a nested list item in
    // Markdown.
    EXPECT_TRUE(
        index.contains("- [Welcome](<welcome.md>)\r\n  - [Getting started](<start.md>)\r\n"));
    // Inside the angle brackets the address stands as it is, so the "&" is not escaped here,
    // unlike in the heading.
    EXPECT_TRUE(index.contains("- [Web site](<https://example.org/?a=1&b=2>)"));
    EXPECT_TRUE(out.files.at("start.md").startsWith("# Getting started\r\n\r\nText of start."));
    EXPECT_FALSE(out.files.count("web.md"));
}

TEST_F(TemplateScripts, CodeHeader) {
    const BuildOutput out = build("code");
    const QString& h = out.files.at("helpids.h");
    // The constant is the help id in capitals after "HELP_", and its value is the topic's help
    // context: "welcome" with 10 for T1.
    EXPECT_TRUE(h.contains("#define HELP_WELCOME 10\r\n"));
    EXPECT_TRUE(h.contains("#define HELP_DETAILS 40\r\n"));
    EXPECT_TRUE(h.contains("#ifndef FXN_HELP_IDS_H"));
    // Trimmed first, so that line ends after the closing directive do not matter.
    EXPECT_TRUE(h.trimmed().endsWith("#endif"));
}

TEST_F(TemplateScripts, CompiledHelp) {
    const BuildOutput out = build("chm");
    const QString& hhp = out.files.at("project.hhp");
    EXPECT_TRUE(hhp.contains("Compiled file=Sample.chm\r\n"));
    EXPECT_TRUE(hhp.contains("Default topic=welcome.html\r\n"));
    EXPECT_TRUE(hhp.contains("Language=0x0409\r\n"));
    EXPECT_TRUE(
        hhp.contains("main=\"Sample & Co\",\"toc.hhc\",\"index.hhk\",\"welcome.html\","
                     "\"welcome.html\",\"\",\"\",\"\",\"\",0x2520,200,0x3006,,,,,,,,0\r\n"))
        << hhp.toStdString();
    // Style sheets and the script come first, then the pages in topic order. The link topic T3 has
    // no page and must not be listed between "start.html" and "details.html".
    EXPECT_TRUE(
        hhp.contains("[FILES]\r\nproject.css\r\nstyle.css\r\nfxn-chm.js\r\nwelcome.html\r\n"
                     "start.html\r\ndetails.html\r\n"));
    const QString& toc = out.files.at("toc.hhc");
    EXPECT_EQ(count(toc, "<UL>"), count(toc, "</UL>"));
    EXPECT_EQ(count(toc, "<LI>"), 4);
    EXPECT_TRUE(
        toc.contains("value=\"Details &amp; &lt;notes&gt;\"><param name=\"Local\" "
                     "value=\"details.html\">"));
    // The index: a keyword on two topics, a sub-keyword nested, a keyword without topic left out.
    const QString& index = out.files.at("index.hhk");
    // K1 and K2 make two entries, and K3 drops out for want of a topic. The two lists are the
    // outer one and the one holding K2 below K1.
    EXPECT_EQ(count(index, "<LI>"), 2);
    EXPECT_EQ(count(index, "<UL>"), 2);
    EXPECT_EQ(count(index, "<UL>"), count(index, "</UL>"));
    // Both topics of K1 stand in one object, as a title and a page each after the keyword's own
    // name. Two separate objects would show the keyword twice.
    EXPECT_TRUE(index.contains(
        "<param name=\"Name\" value=\"start &amp; go\"><param name=\"Name\" value=\"Welcome\">"
        "<param name=\"Local\" value=\"welcome.html\"><param name=\"Name\" value=\"Getting "
        "started\"><param name=\"Local\" value=\"start.html\"></OBJECT>"));
    EXPECT_FALSE(index.contains("unused"));
    // Plain pages for the viewer: no scripted contents or search box, the relative-link helper.
    const QString& page = out.files.at("start.html");
    EXPECT_TRUE(page.contains("<script type=\"text/javascript\" src=\"fxn-chm.js\"></script>"));
    EXPECT_FALSE(page.contains("toc-data.js"));
    EXPECT_FALSE(page.contains("fxn-search"));
    EXPECT_TRUE(page.contains("<a href=\"details.html\" rel=\"next\">"));
    // The viewer's engine knows no sectioning elements: the breadcrumb and neighbours are blocks.
    EXPECT_FALSE(page.contains("<main"));
    EXPECT_FALSE(page.contains("<nav"));
    // In contrast to the web site, the trail begins with the parent topic and has no link to a
    // start page.
    EXPECT_TRUE(page.contains("<div class=\"fxn-crumbs\"><a href=\"welcome.html\">"));
    EXPECT_TRUE(page.contains("<div class=\"fxn-prevnext\">"));
    // The helper is an asset that is copied and not printed by a script, so it is not in the
    // output and is read from the template's folder.
    QFile helper(shippedTemplate("chm").folder + "/assets/fxn-chm.js");
    ASSERT_TRUE(helper.open(QIODevice::ReadOnly));
    EXPECT_TRUE(helper.readAll().contains("function relativelnk(path)"));
}

TEST_F(TemplateScripts, EPubAndKindleBooks) {
    const BuildOutput epub = build("epub");
    // Compared as a whole, so a line end or blank after the type would fail. The EPUB container
    // format requires this file to hold exactly this text.
    EXPECT_EQ(epub.files.at("mimetype"), "application/epub+zip");
    for (const char* f : {"META-INF/container.xml", "OEBPS/content.opf", "OEBPS/nav.xhtml",
                          "OEBPS/toc.ncx", "OEBPS/welcome.xhtml", "OEBPS/details.xhtml"})
        expectXml(epub, f);
    const QString& opf = epub.files.at("OEBPS/content.opf");
    EXPECT_TRUE(opf.contains("<dc:identifier id=\"bookid\">Sample &amp; Co</dc:identifier>"));
    EXPECT_TRUE(opf.contains("<dc:creator>A. Writer</dc:creator>"));
    EXPECT_TRUE(opf.contains("<dc:language>en</dc:language>"));
    // The time is that of the run, so its form is checked and not its value: date and time in UTC,
    // to the second.
    EXPECT_TRUE(
        opf.contains(QRegularExpression("<meta property=\"dcterms:modified\">\\d{4}-\\d\\d-"
                                        "\\d\\dT\\d\\d:\\d\\d:\\d\\dZ</meta>")));
    EXPECT_EQ(count(opf, "media-type=\"application/xhtml+xml\""), 4);  // nav and three pages
    // The reading order holds the three pages alone. The navigation file is in the manifest, hence
    // 4 documents there, but is not a page to leaf through.
    EXPECT_EQ(count(opf, "<itemref "), 3);
    EXPECT_TRUE(
        opf.contains("href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
                     "properties=\"nav\""));
    EXPECT_FALSE(epub.files.count("content.opf"));
    // The title is the header text; the contents link to the book's pages only.
    EXPECT_TRUE(
        epub.files.at("OEBPS/details.xhtml").contains("<h1>Details &amp; &lt;notes&gt;</h1>"));
    // Unlike the web contents, the book's navigation drops the link topic T3, whose address would
    // lead out of the book.
    EXPECT_FALSE(epub.files.at("OEBPS/nav.xhtml").contains("example.org"));
    EXPECT_TRUE(epub.files.at("OEBPS/nav.xhtml").contains("<a href=\"details.xhtml\">"));

    // The Kindle template is the same script, copied by the build: the book at the top.
    const BuildOutput mobi = build("mobi");
    for (const char* f : {"content.opf", "nav.xhtml", "toc.ncx", "welcome.xhtml"})
        expectXml(mobi, f);
    // These two files belong to the EPUB container, so the Kindle output must not have them. Its
    // package file lies at the top, without the OEBPS folder.
    EXPECT_FALSE(mobi.files.count("mimetype"));
    EXPECT_FALSE(mobi.files.count("META-INF/container.xml"));
    EXPECT_TRUE(mobi.files.at("content.opf").contains("href=\"welcome.xhtml\""));
}

TEST_F(TemplateScripts, QtHelp) {
    const BuildOutput out = build("qthelp");
    // The help project and the compressed help are named like the build's output.
    expectXml(out, "Sample.qhp");
    expectXml(out, "collection.qhcp");
    const QString& qhp = out.files.at("Sample.qhp");
    EXPECT_TRUE(qhp.contains("<namespace>org.folionix.0A1B2C</namespace>"));
    EXPECT_TRUE(qhp.contains("<virtualFolder>doc</virtualFolder>"));
    EXPECT_EQ(count(qhp, "<section "), 4);  // the project and three pages
    // The index holds the project's keywords, one entry per generated topic.
    EXPECT_EQ(count(qhp, "<keyword "), 3);
    EXPECT_TRUE(qhp.contains("<keyword name=\"start &amp; go\" ref=\"start.html\"/>"));
    EXPECT_TRUE(qhp.contains("<keyword name=\"details\" ref=\"details.html\"/>"));
    const QString& qhcp = out.files.at("collection.qhcp");
    // The address is put together from the namespace, the virtual folder and the page of the
    // default topic, so it has to agree with the two values in the help project above.
    EXPECT_TRUE(
        qhcp.contains("<startPage>qthelp://org.folionix.0A1B2C/doc/welcome.html</startPage>"));
    // The element with "enable" in front is the one wanted. The check after it makes sure that the
    // similar shorter name is not printed.
    EXPECT_TRUE(qhcp.contains("<enableFullTextSearchFallback>"));
    EXPECT_FALSE(qhcp.contains("<fullTextSearchFallback>"));
    // The compressed file named as output here must be the same one that is registered in the next
    // check, or the collection would lack its contents.
    EXPECT_TRUE(qhcp.contains("<input>Sample.qhp</input><output>Sample.qch</output>"));
    EXPECT_TRUE(qhcp.contains("<register><file>Sample.qch</file></register>"));
}

}  // namespace
}  // namespace fxn
