// The rules of the welcome frame's recent projects, without widgets: what each entry shows (the
// file's name, its folder, when it was last opened) and what opening it does (the project, or
// the question to take a project that is gone off the list).
//
// Choices made here:
// - The folder is shown with the home folder as "~"; the time as "today" or "yesterday" with
//   the hour, else the date in the locale's short form; an entry without a time shows none.
// - An entry whose file is gone says so on its second line; opening it asks whether to take it
//   off the list and never tries to open it.
#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <functional>

#include "core/Fxn.Cli.Options.h"

namespace fxn {

struct TFxnWelcomeEntry {
    QString Path;
    QString Caption;  // the file's name
    QString Details;  // the folder and when it was last opened, or that it is gone
    bool Missing = false;
    // Both lines as the list shows them (its accessible name too).
    QString Text() const { return Caption + QLatin1Char('\n') + Details; }
};

class TFxnWelcomeLogic {
public:
    // aExists tells whether a file is there; aNow and aHome as the program sees them.
    static QList<TFxnWelcomeEntry> Entries(
        const std::vector<TFxnCliOptionsSettingsRecentItem>& aRecent, int aShown,
        const std::function<bool(const QString&)>& aExists, const QDateTime& aNow,
        const QString& aHome, const QLocale& aLocale = QLocale());
    static QString FolderText(const QString& aPath, const QString& aHome);
    static QString OpenedText(const QDateTime& anOpened, const QDateTime& aNow,
                              const QLocale& aLocale = QLocale());
    // The question asked for an entry whose file is gone.
    static QString RemovalQuestion(const TFxnWelcomeEntry& anEntry);
};

}  // namespace fxn
