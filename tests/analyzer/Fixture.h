// Shared set-up of the dictionary tests: a data connection (which creates the manager), the
// shell's data module (its project-event reactions), tiny hand-made dictionaries, and the
// folders the manager reads.
#pragma once

#include <memory>
#include <ostream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestFiles.h"

#include "analyzer/u_Cli_Func_Dictionaries.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "platform/container/Container.h"
#include "platform/spelling/SpellChecker.h"
#include "shell/main/m_Cli_General.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{' << l.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace fxn::test {

inline IFxnCliOptionsSettings& Settings() {
    return container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
}

inline std::shared_ptr<TFxnNotificationStack> Notifications() {
    return container::ServiceLocator::global()
        .resolve<IFxnCliServiceUserNotification>()
        .GetPastNotifications();
}
// The text of the newest notification since the last clearing; empty when none.
inline QString LastNotification() {
    auto stack = Notifications();
    return stack->Count() ? stack->Peek().Msg : QString();
}

// "<base>.aff" and "<base>.dic" holding the words (blank-separated).
inline void MakeHunspellPair(const QString& aBase, const QByteArray& aWords) {
    writeFile(aBase + ".aff", "SET UTF-8\nTRY esiarntolcdugmphbyfvkwzx\n");
    const QList<QByteArray> words = aWords.split(' ');
    writeFile(aBase + ".dic", QByteArray::number(words.size()) + '\n' + words.join('\n') + '\n');
}

// A dictionary of a folder read through ".info" files.
inline void MakeInfoDictionary(const QString& aFolder, const QString& aName,
                               const QByteArray& aLocales, const QByteArray& aWords) {
    MakeHunspellPair(aFolder + aName, aWords);
    writeFile(aFolder + aName + ".info", "[dictionary]\nlocale=" + aLocales +
                                             "\nname=" + aName.toUtf8() + "\nupdated=2020-05-17\n");
}

class DictionariesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        debian = work.filePath("hunspell/");
        QDir().mkpath(debian);
        TFxnDictionaries::SetHunspellFolder(debian);
        userFolder = Settings().GetDictionariesUserPath();
        systemFolder = Settings().GetDictionariesSystemPath();
        QDir(userFolder).removeRecursively();
        QDir(systemFolder).removeRecursively();
        QDir().mkpath(userFolder);
        Notifications()->Clear();
    }
    void TearDown() override {
        general.reset();
        connection.reset();
        QDir(userFolder).removeRecursively();
        QDir(systemFolder).removeRecursively();
        TFxnDictionaries::SetHunspellFolder(QString());
    }
    // The connection and the data module; the manager is reloaded from the folders as they are.
    void Start() {
        connection = std::make_unique<TmodDataConnection>();
        general = std::make_unique<TmodGeneral>();
        ASSERT_NE(connection->Dictionaries(), nullptr);
    }
    TFxnDictionaries& Dictionaries() {
        return *static_cast<TFxnDictionaries*>(connection->Dictionaries());
    }
    spelling::SpellChecker& Checker() { return Dictionaries()._SpellChecker(); }
    QStringList ActiveIds() {
        QStringList ids;
        for (const TFxnDictionaryInfo& d : Dictionaries().GetActiveDictionariesList())
            ids << QString::number(d.localeid);
        return ids;
    }
    QString path(const char* aName) const { return work.filePath(QString::fromLatin1(aName)); }

    QTemporaryDir work;
    QString debian, userFolder, systemFolder;
    std::unique_ptr<TmodDataConnection> connection;
    std::unique_ptr<TmodGeneral> general;
};

}  // namespace fxn::test
