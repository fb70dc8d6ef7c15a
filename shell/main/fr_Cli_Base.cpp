// The frame base of the editor panel.
#include "shell/main/fr_Cli_Base.h"

#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QScreen>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "platform/container/Container.h"

namespace fxn {

// Gives the frames of the editor panel their show and hide life cycle and their access to logging
// and to the open project. The constructor registers the frame and leaves it hidden; setVisible
// then turns a real change of visibility into the hooks, and OnShow refreshes through
// UpdateContent. Errors in these steps are logged and raised again, so a caller of setVisible must
// expect exceptions.
TfrmBase::TfrmBase(QWidget* AOwner) : TFxnFrame(AOwner) {
    FSvcDebugLogging = &container::ServiceLocator::global().resolve<IFxnServiceDebugLogging>();
    FCreationMode = true;
    setObjectName(QStringLiteral("frmBase"));
    resize(626, 385);
    // The mode covers just the steps above: the constructor body of a derived frame already reads
    // false.
    FCreationMode = false;
    RegisterFrame(this);
    FAlreadyShown = false;
    setVisible(false);
}

TfrmBase::~TfrmBase() {
    RegisterFrame(this, true);
}

QWidget* TfrmBase::ParentForm() const {
    QWidget* w = window();
    return w == this ? nullptr : w;
}

int TfrmBase::ParentFormPPI() const {
    QWidget* form = ParentForm();
    // With a form on a screen, a device pixel ratio of 1.5 gives 96 * 1.5 = 144.
    if (!form || !form->screen()) return 96;
    return int(std::lround(96 * form->devicePixelRatioF()));
}

void TfrmBase::LogAndRethrow(const std::exception& e, const QString& anOperation) {
    if (FSvcDebugLogging) FSvcDebugLogging->LogException(e, anOperation);
    // A bare throw raises the exception being handled with its full type, so this may be called
    // only from inside a catch block; elsewhere it would end the program.
    throw;
}

void TfrmBase::OnShow() {
    try {
        UpdateContent();
    } catch (const std::exception& e) {
        LogAndRethrow(e, QStringLiteral("TfrmBase.OnShow"));
    }
}

void TfrmBase::SaveContentToDb(bool doForceSaving) {
    try {
        QWidget* form = ParentForm();
        QWidget* focused = form ? form->focusWidget() : nullptr;
        // isAncestorOf is false for the frame itself, so just a focused child counts.
        if (!focused || !isAncestorOf(focused)) return;
        if (auto* edit = qobject_cast<QLineEdit*>(focused))
            emit edit->editingFinished();
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(focused))
            spin->interpretText();
    } catch (const std::exception& e) {
        LogAndRethrow(e, QStringLiteral("TfrmBase.SaveContentToDb"));
    }
}

void TfrmBase::setVisible(bool visible) {
    // isHidden tells whether the frame itself is hidden, so a shown frame inside a form that is
    // not on screen yet still counts as shown.
    const bool current = !isHidden();
    if (visible != current) {
        try {
            if (!current && !FAlreadyShown) {
                OnFirstTimeShown();
                // Set after the hook, so a first-time hook that throws runs again at the next
                // attempt to show.
                FAlreadyShown = true;
            }
            if (current)
                OnHide();
            else
                OnShow();
        } catch (const std::exception& e) {
            if (FSvcDebugLogging)
                FSvcDebugLogging->LogException(e, QStringLiteral("TfrmBase.VisibleChanging"));
            // The change is carried out even when a hook failed, so the visibility matches the
            // request before the error goes on.
            QFrame::setVisible(visible);
            throw;
        }
    }
    QFrame::setVisible(visible);
}

TmodDataConnection* TfrmBase::OpenProjectConnection() {
    TmodDataConnection* c = TmodDataConnection::Instance();
    return c && c->Projects().GetProjectIsOpen() ? c : nullptr;
}

QLabel* TfrmBase::NewLinkLabel(const QString& aText, QWidget* aParent) {
    // Escaping keeps the text literal inside the markup: "a<b" is inserted as "a&lt;b".
    auto* label =
        new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(aText.toHtmlEscaped()), aParent);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

}  // namespace fxn
