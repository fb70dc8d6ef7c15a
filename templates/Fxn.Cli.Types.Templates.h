// The shared template records: a template setting, a catalogue entry, a node of the category tree,
// and the template group of a build kind.
#pragma once

#include <QList>
#include <QString>

namespace fxn {

enum class TFxnTemplateGroup { tgCode, tgHtml, tgReport, tgMarkdown };

// One template setting (a "var_" section of template.info). `default_` holds the key "default".
struct TFxnTemplateVariableInfo {
    QString id;
    QString name;
    QString name_de;
    QString name_fr;
    QString name_es;
    QString kind;
    QString default_;
    QString values;
    QString description;
    QString description_de;
    QString description_fr;
    QString description_es;
    QString extra;

    bool operator==(const TFxnTemplateVariableInfo&) const = default;
};
using TFxnTemplateVariableInfoArray = QList<TFxnTemplateVariableInfo>;

// One entry of the template catalogue.
struct TFxnTemplateInfo {
    QString category;
    QString name;
    QString folder;  // full path of the template folder, no trailing separator
    QString kind;    // the kind folder's name as found on disk
    QString extension;
    QString inherits;
    bool standard = false;  // found under the system template root
    TFxnTemplateVariableInfoArray variables;

    // "code" gives tgCode, "word" and "pdf" tgReport, "markdown" tgMarkdown, any other kind
    // tgHtml; compared exactly.
    TFxnTemplateGroup GetTemplateGroup() const;

    bool operator==(const TFxnTemplateInfo&) const = default;
};
using TFxnTemplateInfoArray = QList<TFxnTemplateInfo>;

// A node of the category tree: a category with its templates, or a template.
struct TFxnTemplateHierarchy {
    QString name;
    QString folder;
    QString kind;
    QString extension;
    QString inherits;
    QList<TFxnTemplateHierarchy> subtemplates;
};
using TFxnTemplateHierarchyArray = QList<TFxnTemplateHierarchy>;

inline TFxnTemplateGroup TFxnTemplateInfo::GetTemplateGroup() const {
    if (kind == QLatin1String("code")) return TFxnTemplateGroup::tgCode;
    if (kind == QLatin1String("word") || kind == QLatin1String("pdf"))
        return TFxnTemplateGroup::tgReport;
    if (kind == QLatin1String("markdown")) return TFxnTemplateGroup::tgMarkdown;
    return TFxnTemplateGroup::tgHtml;
}

}  // namespace fxn
