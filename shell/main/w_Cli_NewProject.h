// The modal "New project..." dialog: the project title, its language and an initial table of
// contents as indented lines (a leading tab per level; Tab and Shift+Tab indent and outdent the
// caret's line), prefilled from another project on request. It creates nothing: the command
// reads its fields after it closed with "Create project" (OK) or "Create empty project" (5).
// Its rules are NewProjectDialogLogic's (data/client/Fxn.Data.NewProject); the widgets bind them.
#pragma once

#include <memory>

#include "core/Fxn.Cli.Forms.h"
#include "data/client/Fxn.Data.NewProject.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace fxn {

class TwinNewProject : public TFxnForm {
    Q_OBJECT

public:
    static constexpr int mrIgnoreResult = 5;
    explicit TwinNewProject(QWidget* aParent = nullptr);

    QString ProjectTitle() const;
    int ProjectLanguageId() const;
    QStringList TableOfContents() const;
    // Prefills the table of contents from a file: a project file's contents, else an error.
    void ImportTableOfContents(const QString& aFileName);

    QLineEdit* edNewProjectTitle;
    QComboBox* cbNewProjectLanguage;
    QPlainTextEdit* edNewProjectToc;
    QLabel* lytLblImportExistingToc;
    QPushButton* btnCreateProject;
    QPushButton* btnEmptyProject;
    QPushButton* btnCancel;

    bool eventFilter(QObject* watched, QEvent* event) override;

    const NewProjectDialogLogic& Logic() const { return FLogic; }

protected:
    void onShow() override;

private:
    std::unique_ptr<IFxnNewProjectSource> FSource;
    NewProjectDialogLogic FLogic;
};

}  // namespace fxn
