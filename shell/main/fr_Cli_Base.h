// The base of the frames the main window shows in its editor panel: created once, hidden,
// registered for the broadcast messages, and told through hooks when it is shown the first time,
// shown, hidden, must refresh from the project, flush pending edits or reload the topic content.
// The hooks run from setVisible, before the change: first show OnFirstTimeShown then OnShow;
// later shows OnShow; every hide OnHide; a change to the value it has runs nothing.
#pragma once

#include <QString>

class QLabel;
class QWidget;

#include "core/Fxn.Cli.Forms.h"

namespace fxn {

class IFxnServiceDebugLogging;
class TmodDataConnection;

// What dialogs and commands may ask of the current frame.
class IFxnCliImplementsFramesSupport {
public:
    virtual ~IFxnCliImplementsFramesSupport() = default;
    virtual void ReloadTopicContent(bool aValue) = 0;
    virtual void SaveContentToDb(bool doForceSaving) = 0;
    virtual void UpdateContent() = 0;
};

class TfrmBase : public TFxnFrame, public IFxnCliImplementsFramesSupport {
    Q_OBJECT

public:
    explicit TfrmBase(QWidget* AOwner = nullptr);
    ~TfrmBase() override;

    QString Caption() { return GetCaption(); }
    int ImageIndex() { return GetImageIndex(); }
    bool CreationMode() const { return FCreationMode; }
    // The top-level form holding the frame, or none; its density (96 without one).
    QWidget* ParentForm() const;
    int ParentFormPPI() const;

    virtual QString GetCaption() { return QString(); }
    virtual int GetImageIndex() { return -1; }
    virtual void OnFirstTimeShown() {}
    virtual void OnHide() {}
    // Refreshes the content (UpdateContent).
    virtual void OnShow();
    void ReloadTopicContent(bool aValue) override {}
    // Commits the value being typed in the focused editor of the frame (a line edit finishes
    // its edit); nothing when the focus is outside the frame.
    void SaveContentToDb(bool doForceSaving) override;
    void UpdateContent() override {}

    void setVisible(bool visible) override;

protected:
    // The data connection while a project is open, else none.
    static TmodDataConnection* OpenProjectConnection();
    // A label showing the text as one keyboard- and mouse-accessible link.
    static QLabel* NewLinkLabel(const QString& aText, QWidget* aParent);
    // Hooks of derived frames call this around their work: the error is logged under the name
    // and raised again.
    void LogAndRethrow(const std::exception& e, const QString& anOperation);
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;

private:
    bool FCreationMode = false;
    bool FAlreadyShown = false;
};

}  // namespace fxn
