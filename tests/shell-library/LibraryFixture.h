// The main window over a small project, with helpers that make library items through the data
// access and read the saved project file back with sqlite3.
#pragma once

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>

#include <sqlite3.h>

#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.LibraryItemsCache.h"
#include "data/client/Fxn.Data.Meta.h"
#include "shell-main/MainFixture.h"
#include "shell/library/fr_Cli_Library.h"
#include "shell/library/m_Cli_LibraryCommands.h"
#include "shell/library/w_Cli_LibraryItem.h"

namespace librarytest {

using shelltest::settle;

class Library : public shelltest::MainWindow {
protected:
    void SetUp() override {
        shelltest::MainWindow::SetUp();
        fxn::container::ServiceLocator::global()
            .resolve<fxn::IFxnCliServiceLocalization>()
            .InitLocalizationSystem();
        const QStringList lines = {"One", "Two"};
        projectFile = path("lib.fxn");
        ASSERT_TRUE(general->NewProject(QStringLiteral("Lib"), 1033, &lines, projectFile, false));
        settle();
        for (const auto& t : connection->Topics().GetTopicList(false)) ids[t.Caption] = t.Id;
        ASSERT_NE(panel(), nullptr);
        ASSERT_NE(panel()->Connection(), nullptr);
    }
    fxn::TfrCliLibrary* panel() { return fxn::FxnLibraryPanel(); }
    fxn::ui::TreeList* tree() { return panel()->tvLibrary(); }
    fxn::TFxnLibraryItems& lib() { return connection->LibraryItems(); }
    QString root() { return QString::fromLatin1(fxn::kFxnRootLibraryItemId); }
    // An item made through the data access under a parent (the root by default).
    QString item(const char* aCaption, int aKind, int aSource = fxn::kFxnLibSourceIncluded,
                 const QString& aParent = {}) {
        const QString id = lib().CreateItem();
        lib().SetItemCaption(id, QString::fromUtf8(aCaption));
        lib().SetItemKind(id, aKind);
        lib().SetItemSource(id, aSource);
        if (!aParent.isEmpty()) lib().MoveItem(id, aParent, fxn::flamAddChild);
        settle();
        return id;
    }
    QString systemVariable() {
        for (const auto& info : lib().GetItemList({fxn::kFxnLibKindSystemVariable})) return info.Id;
        return {};
    }
    // A small PNG file of that colour; answers its path.
    QString png(const char* aName, QColor aColour = Qt::red) {
        QImage image(7, 5, QImage::Format_RGB32);
        image.fill(aColour);
        const QString file = path(aName);
        EXPECT_TRUE(image.save(file, "PNG"));
        return file;
    }
    static QByteArray md5(const QByteArray& aBytes) {
        return QCryptographicHash::hash(aBytes, QCryptographicHash::Md5).toHex();
    }
    static QByteArray fileBytes(const QString& aFile) {
        QFile f(aFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Saves and closes the open project (the server holds its file while it is open); answers
    // its file.
    QString save() {
        connection->Projects().SaveProject();
        connection->Projects().CloseProject();
        settle();
        return projectFile;
    }
    QString projectFile;
    // One value of a query on a saved project file, bound to one text parameter.
    static QVariant query(const QString& aFile, const char* aSql, const QString& aParam) {
        sqlite3* db = nullptr;
        QVariant out;
        if (sqlite3_open_v2(aFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, aSql, -1, &st, nullptr) == SQLITE_OK) {
                const QByteArray p = aParam.toUtf8();
                sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW) {
                    if (sqlite3_column_type(st, 0) == SQLITE_INTEGER)
                        out = sqlite3_column_int(st, 0);
                    else
                        out = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                                         sqlite3_column_bytes(st, 0));
                }
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }
};

}  // namespace librarytest
