// The welcome frame's recent projects: what each entry shows and does.
#include "shell/main/u_Cli_WelcomeLogic.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/Fxn.Cli.Services.Localization.h"

namespace fxn {

// Turns the recent items into ready-made display texts. Entries walks the items in order and asks
// FolderText and OpenedText for the parts of the second line, while RemovalQuestion serves an
// entry found missing. No state is kept: the clock, the home folder, the locale and the existence
// test come in as arguments. The home folder is matched with a slash added, so home /home/ann
// shortens /home/ann/docs to ~/docs but leaves /home/anna alone.
QString TFxnWelcomeLogic::FolderText(const QString& aPath, const QString& aHome) {
    const QString folder = QDir::cleanPath(QFileInfo(aPath).absolutePath());
    const QString home = QDir::cleanPath(aHome);
    if (!home.isEmpty() && home != QLatin1String("/")) {
        if (folder == home) return QStringLiteral("~");
        if (folder.startsWith(home + QLatin1Char('/')))
            return QStringLiteral("~") + folder.mid(home.size());
    }
    return folder;
}

QString TFxnWelcomeLogic::OpenedText(const QDateTime& anOpened, const QDateTime& aNow,
                                     const QLocale& aLocale) {
    if (!anOpened.isValid()) return {};
    // Both times become local before their dates are compared, so the calendar day counts, not the
    // hours passed: opened at 23:50 and seen at 00:10 reads "yesterday". A future date falls
    // through to the date form.
    const QDateTime local = anOpened.toLocalTime();
    const QDate today = aNow.toLocalTime().date();
    // The hour and minute (some locales' short form also has the seconds).
    QString format = aLocale.timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    const QString hour = aLocale.toString(local.time(), format);
    if (local.date() == today)
        return FxnTr("opened today at %s").replace(QLatin1String("%s"), hour);
    if (local.date() == today.addDays(-1))
        return FxnTr("opened yesterday at %s").replace(QLatin1String("%s"), hour);
    return FxnTr("opened on %s")
        .replace(QLatin1String("%s"), aLocale.toString(local.date(), QLocale::ShortFormat));
}

QList<TFxnWelcomeEntry> TFxnWelcomeLogic::Entries(
    const std::vector<TFxnCliOptionsSettingsRecentItem>& aRecent, int aShown,
    const std::function<bool(const QString&)>& aExists, const QDateTime& aNow, const QString& aHome,
    const QLocale& aLocale) {
    QList<TFxnWelcomeEntry> entries;
    for (const TFxnCliOptionsSettingsRecentItem& item : aRecent) {
        // Counts the entries made, not the items read, so blank paths take no place.
        if (entries.size() >= aShown) break;
        if (item.path.trimmed().isEmpty()) continue;
        TFxnWelcomeEntry e;
        e.Path = item.path;
        e.Caption = item.name.isEmpty() ? QFileInfo(item.path).fileName() : item.name;
        // Without an aExists callback no entry is marked missing.
        e.Missing = aExists && !aExists(item.path);
        const QString folder = FolderText(item.path, aHome);
        if (e.Missing) {
            e.Details = FxnTr("not found in %s").replace(QLatin1String("%s"), folder);
        } else {
            const QString opened = OpenedText(item.opened, aNow, aLocale);
            e.Details = opened.isEmpty() ? folder : folder + QStringLiteral(" \u2014 ") + opened;
        }
        entries << e;
    }
    return entries;
}

// Both texts go in through one arg call, so a "%2" inside a caption stays as it is.
QString TFxnWelcomeLogic::RemovalQuestion(const TFxnWelcomeEntry& anEntry) {
    return FxnTr("The project \"%1\" can't be found in %2. Remove it from the recent projects ?")
        .arg(anEntry.Caption, QDir::toNativeSeparators(QFileInfo(anEntry.Path).absolutePath()));
}

}  // namespace fxn
