// The rules of the date and time format dialog without its widgets: the eleven patterns of the
// built-in date and time variables, their previews in the project language, Reset (the locale's
// patterns, or no override at all when a build's overrides are edited) and the question asked
// when changed patterns would be cancelled.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <array>
#include <functional>

#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.ProjectsMetaEx.h"

namespace fxn {

class TFxnDateTimeFormatLogic {
public:
    // One pattern: its edit's name, caption (without " :") and record field.
    struct Field {
        const char* Name;
        const char* Caption;
        QString TFxnProjectDateTimeFormat::*Member;
    };
    static constexpr int kFieldCount = 11;
    static const std::array<Field, kFieldCount>& Fields();
    // The ids of the built-in variables whose cached renderings the patterns feed.
    static QStringList VariableIds();

    // aLocale and aLocaleFormats: the project language's; aClock: now (tests fix it).
    TFxnDateTimeFormatLogic(const TFxnProjectDateTimeFormat& aFormat, bool isOverridenEdit,
                            const QLocale& aLocale, const TFxnLocaleDateTimeFormats& aLocaleFormats,
                            std::function<QDateTime()> aClock = &QDateTime::currentDateTime);

    bool IsOverridenEdit() const { return FIsOverridenEdit; }
    // The grey text of an empty edit: overrides fall back to the project's formats.
    QString Placeholder() const;
    QString Value(int aField) const { return FFormat.*Fields()[size_t(aField)].Member; }
    // An edit changed: the pattern is kept and the dialog counts as modified.
    void SetValue(int aField, const QString& aValue);
    bool Modified() const { return FModified; }
    // The current date and time in a field's pattern; the neutral text for no field (-1).
    QString Preview(int aField) const;
    static QString NoPreviewText();

    // Reset asks first in project mode only; it then writes the locale's patterns, or empties
    // every override.
    bool ResetAsks() const { return !FIsOverridenEdit; }
    static QString ResetQuestion();
    void Reset();

    // A cancel with changes asks whether to keep them.
    static QString SaveQuestion();
    const TFxnProjectDateTimeFormat& Format() const { return FFormat; }

private:
    TFxnProjectDateTimeFormat FFormat;
    bool FIsOverridenEdit;
    QLocale FLocale;
    TFxnLocaleDateTimeFormats FLocaleFormats;
    std::function<QDateTime()> FClock;
    bool FModified = false;
};

}  // namespace fxn
