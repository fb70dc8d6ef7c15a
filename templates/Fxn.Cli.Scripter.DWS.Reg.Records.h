// The records of the script API, declared from their native records: field names and order.
#pragma once

#include "core/Fxn.Cli.Dictionaries.h"
#include "core/Fxn.Cli.Types.h"
#include "core/Fxn.Types.Uri.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsProperties.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.Exposer.h"

namespace fxn {

// Maps native records to the script API without run-time reflection. Each RecordTraits
// specialisation pairs the script's field names with pointers to the native members, and its
// Fields function walks those pairs in a fixed order. DeclareRecord passes a visitor to Fields,
// turns each member's C++ type into a script type name through ScriptFieldType, and hands the
// finished list to the unit. The tables hold no state, so a field is added or renamed in its table
// and the declaration follows at the next registration.
template <>
struct RecordTraits<TFxnProjectSettings> {
    static constexpr bool IsRecord = true;
    static constexpr const char* Name = "TFxnProjectSettings";
    // The visitor is called once per field, and the member pointers have different types, so it
    // needs a templated call operator such as a lambda with an auto parameter. The forwarding
    // reference accepts a temporary lambda as well as a named visitor, and the same visitor object
    // receives all calls, which lets it collect results.
    template <class V>
    static void Fields(V&& v) {
        v("Title", &TFxnProjectSettings::Title);
        v("Author", &TFxnProjectSettings::Author);
        v("DefaultTopic", &TFxnProjectSettings::DefaultTopic);
        v("Version", &TFxnProjectSettings::Version);
        v("Copyright", &TFxnProjectSettings::Copyright);
        v("Summary", &TFxnProjectSettings::Summary);
        v("Comment", &TFxnProjectSettings::Comment);
        v("Language", &TFxnProjectSettings::Language);
        v("Charset", &TFxnProjectSettings::Charset);
    }
};
template <>
struct RecordTraits<TFxnProjectDateTimeFormat> {
    static constexpr bool IsRecord = true;
    static constexpr const char* Name = "TFxnProjectDateTimeFormat";
    template <class V>
    static void Fields(V&& v) {
        v("CurrentDateTime", &TFxnProjectDateTimeFormat::CurrentDateTime);
        v("Date", &TFxnProjectDateTimeFormat::Date);
        v("DateLong", &TFxnProjectDateTimeFormat::DateLong);
        v("Day", &TFxnProjectDateTimeFormat::Day);
        v("DayLong", &TFxnProjectDateTimeFormat::DayLong);
        v("Month", &TFxnProjectDateTimeFormat::Month);
        v("MonthLong", &TFxnProjectDateTimeFormat::MonthLong);
        v("Time", &TFxnProjectDateTimeFormat::Time);
        v("TimeLong", &TFxnProjectDateTimeFormat::TimeLong);
        v("Year", &TFxnProjectDateTimeFormat::Year);
        v("YearLong", &TFxnProjectDateTimeFormat::YearLong);
    }
};
template <>
struct RecordTraits<TFxnTemplateVariableInfo> {
    static constexpr bool IsRecord = true;
    static constexpr const char* Name = "TFxnTemplateVariableInfo";
    template <class V>
    static void Fields(V&& v) {
        v("id", &TFxnTemplateVariableInfo::id);
        v("name", &TFxnTemplateVariableInfo::name);
        v("name_de", &TFxnTemplateVariableInfo::name_de);
        v("name_fr", &TFxnTemplateVariableInfo::name_fr);
        v("name_es", &TFxnTemplateVariableInfo::name_es);
        v("kind", &TFxnTemplateVariableInfo::kind);
        // The script name and the member name differ here because default is a reserved word in
        // C++. Scripts see the text on the left, so the native member can carry the underscore
        // without the script API showing it.
        v("default", &TFxnTemplateVariableInfo::default_);
        v("values", &TFxnTemplateVariableInfo::values);
        v("description", &TFxnTemplateVariableInfo::description);
        v("description_de", &TFxnTemplateVariableInfo::description_de);
        v("description_fr", &TFxnTemplateVariableInfo::description_fr);
        v("description_es", &TFxnTemplateVariableInfo::description_es);
        v("extra", &TFxnTemplateVariableInfo::extra);
    }
};
template <>
struct RecordTraits<TFxnTemplateInfo> {
    static constexpr bool IsRecord = true;
    static constexpr const char* Name = "TFxnTemplateInfo";
    template <class V>
    static void Fields(V&& v) {
        v("category", &TFxnTemplateInfo::category);
        v("name", &TFxnTemplateInfo::name);
        v("folder", &TFxnTemplateInfo::folder);
        v("kind", &TFxnTemplateInfo::kind);
        v("extension", &TFxnTemplateInfo::extension);
        v("inherits", &TFxnTemplateInfo::inherits);
        v("standard", &TFxnTemplateInfo::standard);
        v("variables", &TFxnTemplateInfo::variables);
    }
};
template <>
struct RecordTraits<TFxnTemplateHierarchy> {
    static constexpr bool IsRecord = true;
    static constexpr const char* Name = "TFxnTemplateHierarchy";
    template <class V>
    static void Fields(V&& v) {
        v("name", &TFxnTemplateHierarchy::name);
        v("folder", &TFxnTemplateHierarchy::folder);
        v("kind", &TFxnTemplateHierarchy::kind);
        v("extension", &TFxnTemplateHierarchy::extension);
        v("inherits", &TFxnTemplateHierarchy::inherits);
    }
};
template <>
struct RecordTraits<TFxnBuildInfo> {
    static constexpr bool IsRecord = true;
    static constexpr const char* Name = "TFxnBuildInfo";
    template <class V>
    static void Fields(V&& v) {
        v("Id", &TFxnBuildInfo::Id);
        v("Kind", &TFxnBuildInfo::Kind);
        v("Name", &TFxnBuildInfo::Name);
        v("Enabled", &TFxnBuildInfo::Enabled);
        v("Order", &TFxnBuildInfo::Order);
        v("Output", &TFxnBuildInfo::Output);
        v("Template", &TFxnBuildInfo::Template);
    }
};
template <>
struct RecordTraits<TFxnDictionaryInfo> {
    static constexpr bool IsRecord = true;
    static constexpr const char* Name = "TFxnDictionaryInfo";
    template <class V>
    static void Fields(V&& v) {
        v("name", &TFxnDictionaryInfo::name);
        v("description", &TFxnDictionaryInfo::description);
        v("author", &TFxnDictionaryInfo::author);
        v("updated", &TFxnDictionaryInfo::updated);
        v("localeid", &TFxnDictionaryInfo::localeid);
        v("dictionaryfile", &TFxnDictionaryInfo::dictionaryfile);
        v("grammarfile", &TFxnDictionaryInfo::grammarfile);
        v("active", &TFxnDictionaryInfo::active);
    }
};
template <>
struct RecordTraits<TFxnHyperlinkInfo> {
    static constexpr bool IsRecord = true;
    static constexpr const char* Name = "TFxnHyperlinkInfo";
    template <class V>
    static void Fields(V&& v) {
        v("Kind", &TFxnHyperlinkInfo::Kind);
        v("Param1", &TFxnHyperlinkInfo::Param1);
        v("Param2", &TFxnHyperlinkInfo::Param2);
        v("Param3", &TFxnHyperlinkInfo::Param3);
    }
};
template <>
struct RecordTraits<TFxnKeywordsInfo> {
    static constexpr bool IsRecord = true;
    static constexpr const char* Name = "TFxnKeywordsInfo";
    template <class V>
    static void Fields(V&& v) {
        v("Id", &TFxnKeywordsInfo::Id);
        v("Caption", &TFxnKeywordsInfo::Caption);
        v("ParentId", &TFxnKeywordsInfo::ParentId);
    }
};
template <>
struct RecordTraits<TFxnLibraryItemsInfo> {
    static constexpr bool IsRecord = true;
    static constexpr const char* Name = "TFxnLibraryItemsInfo";
    template <class V>
    static void Fields(V&& v) {
        v("Id", &TFxnLibraryItemsInfo::Id);
        v("Caption", &TFxnLibraryItemsInfo::Caption);
        v("Extension", &TFxnLibraryItemsInfo::Extension);
        v("Kind", &TFxnLibraryItemsInfo::Kind);
        v("Source", &TFxnLibraryItemsInfo::Source);
    }
};
template <>
struct RecordTraits<TFxnStatusInfo> {
    static constexpr bool IsRecord = true;
    static constexpr const char* Name = "TFxnStatusInfo";
    template <class V>
    static void Fields(V&& v) {
        v("Id", &TFxnStatusInfo::Id);
        v("Caption", &TFxnStatusInfo::Caption);
        v("Color", &TFxnStatusInfo::Color);
        v("Order", &TFxnStatusInfo::Order);
    }
};
template <>
struct RecordTraits<TFxnTopicsInfo> {
    static constexpr bool IsRecord = true;
    static constexpr const char* Name = "TFxnTopicsInfo";
    template <class V>
    static void Fields(V&& v) {
        v("Id", &TFxnTopicsInfo::Id);
        v("Caption", &TFxnTopicsInfo::Caption);
        v("HelpId", &TFxnTopicsInfo::HelpId);
        v("HelpContext", &TFxnTopicsInfo::HelpContext);
        v("Kind", &TFxnTopicsInfo::Kind);
        v("Order", &TFxnTopicsInfo::Order);
        v("Visibility", &TFxnTopicsInfo::Visibility);
    }
};
template <>
struct RecordTraits<TFxnTopicsPropertyInfo> {
    static constexpr bool IsRecord = true;
    static constexpr const char* Name = "TFxnTopicsPropertyInfo";
    template <class V>
    static void Fields(V&& v) {
        v("key", &TFxnTopicsPropertyInfo::key);
        v("value", &TFxnTopicsPropertyInfo::value);
        v("topicid", &TFxnTopicsPropertyInfo::topicid);
    }
};
// The script type of a record field, by its native type.
template <class M>
QString ScriptFieldType() {
    // The branches are tried from top to bottom and resolved at compile time. The test for bool
    // has to stand before the one for integral types, since bool is integral too and would
    // otherwise be declared as Integer. A QDateTime shares Float with double, which agrees with
    // the TDateTime alias of the system library. What is left must be a container of records: a
    // list of TFxnTemplateVariableInfo gives "TFxnTemplateVariableInfoArray". An enum without a
    // branch of its own is not integral and has no value_type, so it stops the build instead of
    // getting a wrong type.
    if constexpr (std::is_same_v<M, QString>)
        return QStringLiteral("String");
    else if constexpr (std::is_same_v<M, bool>)
        return QStringLiteral("Boolean");
    else if constexpr (std::is_same_v<M, double> || std::is_same_v<M, QDateTime>)
        return QStringLiteral("Float");
    else if constexpr (std::is_same_v<M, TFxnHyperlinkKind>)
        return QStringLiteral("TFxnHyperlinkKind");
    else if constexpr (std::is_integral_v<M>)
        return QStringLiteral("Integer");
    else
        return QLatin1String(RecordTraits<typename M::value_type>::Name) + QLatin1String("Array");
}

// Declares the record T in the unit from its native fields and, when asked, its array type
// named after it with the suffix "Array".
template <class T>
void DeclareRecord(script::Unit& aUnit, bool withArray) {
    // Pairs of field name and script type name. The vector keeps the order in which Fields makes
    // its calls, so the order of the v lines in a table is the order of the fields in the script
    // record.
    std::vector<std::pair<QString, QString>> fields;
    // No instance of T is created: declval stands only inside decltype, to ask for the type of the
    // member behind pm. That expression yields a reference, and remove_cvref_t strips it; with
    // QString& in place of QString the is_same tests in ScriptFieldType would all fail.
    RecordTraits<T>::Fields([&](const char* name, auto pm) {
        using M = std::remove_cvref_t<decltype(std::declval<T&>().*pm)>;
        // The field name is converted from Latin-1, so the names in the tables have to stay within
        // that character set.
        fields.emplace_back(QLatin1String(name), ScriptFieldType<M>());
    });
    // Kept in a variable because the record name is needed again as the element type of the array.
    const QString name = QLatin1String(RecordTraits<T>::Name);
    aUnit.addRecord(name, std::move(fields));
    // The suffix has to match the one ScriptFieldType appends, because a field holding a list
    // refers to the array type by that name alone. For TFxnBuildInfo this declares
    // "TFxnBuildInfoArray" with elements of "TFxnBuildInfo".
    if (withArray) aUnit.addArrayType(name + QLatin1String("Array"), name);
}

}  // namespace fxn
