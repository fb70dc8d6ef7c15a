// The dictionaries family through a headless script run, with Debian's installed dictionaries.
#include <gtest/gtest.h>

#include "Fxn7Command.h"

namespace {

struct DictionariesScript : Fxn7Command {
    // Runs the code and answers the lines it printed between "Running..." and the closing "Done.".
    QStringList Printed(const QString& code) {
        const RunResult r = Start({QStringLiteral("script"), QStringLiteral("-execute=") + code});
        // EXPECT and not ASSERT, which can't be used in a function that returns a value; after a
        // failure the output is still read and kept.
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
        // The whole output is kept for the tests, which show it on failure and look in it for
        // messages.
        out = r.out;
        const qsizetype from = r.out.indexOf(QStringLiteral("Running...\n"));
        // The last closing line is taken, so a similar one printed earlier doesn't cut the result
        // short.
        const qsizetype to = r.out.lastIndexOf(QStringLiteral("\n(i) [GLOBAL] - Done."));
        // Without both marks the list is empty, and the tests' comparisons fail.
        if (from < 0 || to < from) return {};
        // 11 is the length of "Running...\n", so the first line kept is the one after it.
        QStringList lines = r.out.mid(from + 11, to - from - 11).split('\n', Qt::SkipEmptyParts);
        for (QString& l : lines) l = l.trimmed();
        return lines;
    }
    QString out;
};

TEST_F(DictionariesScript, ListsEnablesAndDisables) {
    // The pieces join into one line of code. Its nine PrintLn calls give the nine values compared
    // below, in order: the active count goes 0, 1 after enabling 1033, 0 after the unknown locale,
    // and 0 again at the end. The first value needs at least one installed dictionary.
    const QStringList lines = Printed(QStringLiteral(
        "var all := Length(FxnDictionaries.GetDictionariesList);"
        "PrintLn(all > 0);"
        "PrintLn(Length(FxnDictionaries.GetActiveDictionariesList));"
        "PrintLn(FxnDictionaries.EnableDictionary(1033, False));"
        "PrintLn(Length(FxnDictionaries.GetActiveDictionariesList));"
        // An unknown locale answers False and, with DisabledOthers, still disables the rest.
        "PrintLn(FxnDictionaries.EnableDictionary(99999, True));"
        "PrintLn(Length(FxnDictionaries.GetActiveDictionariesList));"
        "PrintLn(FxnDictionaries.NotifyActiveDictionariesChange(nil, True));"
        "FxnDictionaries.EnableDictionary(1033, False);"
        "FxnDictionaries.DisableAllDictionaries;"
        "PrintLn(Length(FxnDictionaries.GetDictionariesList) = all);"
        "PrintLn(Length(FxnDictionaries.GetActiveDictionariesList));"));
    EXPECT_EQ(lines, (QStringList{"True", "0", "True", "1", "False", "0", "False", "True", "0"}))
        << out.toStdString();
}

TEST_F(DictionariesScript, InstallingAMissingPackageSaysSoAndFails) {
    const QStringList lines =
        Printed(QStringLiteral("PrintLn(FxnDictionaries.InstallOOoDictionay('") +
                dir.filePath(QStringLiteral("missing.oxt")) + QStringLiteral("'));"));
    // The answer is the last line, as messages may come before it. With no lines at all, value()
    // gives an empty string for index -1, and the check fails without a crash.
    EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("False")) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral(
        "The specified dictionary can't be found. Please make sure the dictionary file exists "
        "and is readable.")))
        << out.toStdString();
}

}  // namespace
