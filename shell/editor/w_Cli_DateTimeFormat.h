// The "Date / Time format options" dialog: the eleven date and time patterns of the project, or
// a build's overrides of them, bound to TFxnDateTimeFormatLogic (u_Cli_DateTimeFormat).
#pragma once

#include <QLocale>
#include <memory>
#include <vector>

#include "core/Fxn.Cli.Forms.h"
#include "shell/editor/u_Cli_DateTimeFormat.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace fxn {

class TmodDataConnection;

class TwinDateTimeFormat : public TFxnForm {
    Q_OBJECT

public:
    // aLocale and aLocaleFormats: the project language's (previews and Reset).
    TwinDateTimeFormat(QWidget* aParent, const QLocale& aLocale,
                       const TFxnLocaleDateTimeFormats& aLocaleFormats);
    ~TwinDateTimeFormat() override;

    // Edits a copy of the patterns modally; true, with the patterns written back, when confirmed.
    bool EditDateTimeFormat(TFxnProjectDateTimeFormat& aDateTimeFormat, bool isOverridenEdit);

    // The clock of the previews (tests fix it).
    std::function<QDateTime()> Clock = &QDateTime::currentDateTime;

    std::vector<QLineEdit*> Edits;
    QLabel* lblPreview = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnReset = nullptr;
    const TFxnDateTimeFormatLogic* Logic() const { return FLogic.get(); }

protected:
    void done(int aResult) override;
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
    void load();
    void reset();
    int ask(const QString& aQuestion, bool aWithCancel);

    QLocale FLocale;
    TFxnLocaleDateTimeFormats FLocaleFormats;
    std::unique_ptr<TFxnDateTimeFormatLogic> FLogic;
    bool FLoading = false;
};

// The project options' "Customize...": edits the open project's patterns and, when confirmed,
// stores them and has the eleven variables' renderings rebuilt.
void FxnCustomizeProjectDateTimeFormats(QWidget* aParent, TmodDataConnection& aConnection);

}  // namespace fxn
