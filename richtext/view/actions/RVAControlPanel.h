// The control panel of the rich-text actions: which editing control they act on (the default
// editor: the one that last had the focus, followed through the application's focus changes),
// the settings their dialogs share, and the hook every dialog they create passes through before
// it shows. It is the editor side of live spelling for the dictionaries (IFxnLiveSpellHost).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "core/Fxn.Cli.Dictionaries.h"
#include "richtext/view/RVEditControl.h"

class QWidget;

namespace fxn {

class TRVAControlPanel : public QObject, public IFxnLiveSpellHost {
    Q_OBJECT

public:
    explicit TRVAControlPanel(QObject* parent = nullptr);

    // The control the actions act on; none before one had the focus or after it is gone.
    TRVEditControl* DefaultControl() const { return control_.data(); }
    void SetDefaultControl(TRVEditControl* aControl);

    // Called with every dialog an action creates, before it shows.
    std::function<void(QWidget*)> OnCreateForm;
    void FormCreated(QWidget* aForm) const;

    // Shared by the dialogs: font, margin; and the file kinds of the insert-file action.
    QString DialogFontName = QStringLiteral("Tahoma");
    int DialogMargin = 10;
    QString DefaultExt = QStringLiteral("fxc");
    QString Filter = QStringLiteral("Folionix content file  (*.fxc)|*.fxc");
    QString FormatTitle = QStringLiteral("Folionix Format");
    QString StyleExt = QStringLiteral("fxs");
    QString StyleFilter = QStringLiteral("Folionix style file  (*.fxs)|*.fxs");

    // Live spelling of the default editor: focused or not, its marks cleared (paused), its
    // check started.
    TCurrentControl GetCurrentControl() override;
    void ClearLiveSpellMarks() override;
    void StartLiveSpell() override;

signals:
    void DefaultControlChanged();

private:
    QPointer<TRVEditControl> control_;
};

}  // namespace fxn
