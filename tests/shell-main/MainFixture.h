// A graphical run in a test: the main window, the command module and the data connection made in
// the program's order, a scripted stand-in for the message boxes, and helpers that drive the
// modal dialogs a command opens.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "platform/container/Container.h"
#include "platform/settings/RegistryStore.h"
#include "platform/ui/Actions.h"
#include "shell/main/m_Cli_General.h"
#include "shell/tree/u_Cli_TreePanels.h"
#include "shell/main/w_Cli_Main.h"
#include "WindowFocus.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace shelltest {

inline void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Runs f on the next modal widget once it is up (the command that opens it blocks meanwhile).
inline void whenModal(std::function<void(QWidget*)> f) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            f(w);
        }
    });
    timer->start();
}

// Answers the next file dialog with a path, or cancels it when the path is empty.
inline void answerFileDialog(const QString& aPath) {
    whenModal([aPath](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr) << w->metaObject()->className();
        if (aPath.isEmpty()) {
            d->reject();
            return;
        }
        // As a user types the name into the dialog's name box.
        d->setDirectory(QFileInfo(aPath).absolutePath());
        // The list's selection follows the name, as it does when a user types it (the dialog
        // may open on the project's own name selected).
        d->selectFile(aPath);
        if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(QFileInfo(aPath).fileName());
        static_cast<QDialog*>(d)->accept();
    });
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Every test starts from the designed layout.
        fxn::settings::RegistryStore::currentUser().edit([](fxn::settings::RegistryKey& root) {
            for (const char* k : {"Docking", "Bars", "Forms"})
                root.deleteKey(QStringLiteral("Software\\Korvex Software\\Folionix\\V7\\") +
                               QLatin1String(k));
        });
        fxn::TFxnCliServiceUserNotification::ShowDialog =
            [this](const fxn::TFxnCliServiceUserNotificationInfo& info) {
                shown.push_back(info);
                if (answers.empty()) return -1;
                const int a = answers.front();
                answers.pop_front();
                return a;
            };
        Start();
    }
    void TearDown() override {
        if (connection && connection->Projects().GetProjectIsOpen()) {
            connection->Projects().SetProjectModified(false);
            connection->Projects().CloseProject();
        }
        Stop();
        fxn::TFxnCliServiceUserNotification::ShowDialog = nullptr;
    }
    // The program's order: the window with its tree panels, the command module, the data
    // connection, the panels joined to the window.
    void Start() {
        fxn::RegisterTreePanels();
        window = std::make_unique<fxn::TwinMain>();
        general = std::make_unique<fxn::TmodGeneral>();
        connection = std::make_unique<fxn::TmodDataConnection>();
        connection->SetGeneralModuleExists(true);
        fxn::JoinTreePanelsToMainWindow(*window);
        fxn::FinishLoading();
        window->show();
        settle();
    }
    void Stop() {
        fxn::StartUnloading();
        connection.reset();
        general.reset();
        window.reset();
        settle();
    }
    // The action with its state brought up to date, as after the user's last event.
    QAction* action(const char* name) {
        general->UpdateActions();
        return general->Actions().action(QLatin1String(name));
    }
    bool enabled(const char* name) {
        general->UpdateActions();
        return action(name)->isEnabled();
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // A saved project with a few topics, made through the data access.
    QString savedProject(const char* name, const QStringList& lines = {"One", "\tOne.A", "Two"}) {
        const QString file = path(name);
        EXPECT_TRUE(general->NewProject(QStringLiteral("T"), 1033, &lines, file, false));
        connection->Projects().SaveProject();
        connection->Projects().CloseProject();
        settle();
        return file;
    }
    fxn::TFxnProjects& projects() { return connection->Projects(); }
    // A new unsaved project of topics (tab-indented lines), their ids by caption in ids, made
    // as the program's start-up would (the language list loaded).
    void newProjectWithTopics(const char* aTitle, const QStringList& lines) {
        fxn::container::ServiceLocator::global()
            .resolve<fxn::IFxnCliServiceLocalization>()
            .InitLocalizationSystem();
        ASSERT_TRUE(general->NewProject(QLatin1String(aTitle), 1033, &lines, QString(), false));
        settle();
        for (const auto& t : connection->Topics().GetTopicList(false)) ids[t.Caption] = t.Id;
    }
    void select(const QString& anId) {
        window->SetCurrentIdTopic(anId);
        settle();
    }
    QStringList outline() {
        QStringList out;
        for (const auto& t : connection->Topics().GetTopicList(false))
            out << QString(connection->Topics().GetTopicLevel(t.Id) - 1, QLatin1Char('\t')) +
                       t.Caption;
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<fxn::TwinMain> window;
    std::unique_ptr<fxn::TmodGeneral> general;
    std::unique_ptr<fxn::TmodDataConnection> connection;
    std::deque<int> answers;
    std::vector<fxn::TFxnCliServiceUserNotificationInfo> shown;
    QHash<QString, QString> ids;
};

}  // namespace shelltest
