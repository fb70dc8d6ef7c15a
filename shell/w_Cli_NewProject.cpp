// The new project dialog.
#include "shell/w_Cli_NewProject.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Dictionaries.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "platform/container/Container.h"
#include "shell/m_Cli_General.h"

namespace fxn {

// Builds the new project dialog and lets the caller read the result from its widgets: title,
// language id and table of contents come straight from the fields after the dialog closes. The
// three buttons end it with three different results, and that result alone tells an empty project
// from a filled one. One event filter serves both the contents field, where it turns Tab into
// indenting, and the import label, where a click loads a table of contents from a file. Window
// size passes through the settings service on building, showing and closing.
TwinNewProject::TwinNewProject(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winNewProject"));
    setWindowTitle(FxnTr("New project..."));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(FxnTr("Create a new Folionix project"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(
        FxnTr("Specify the project title and initial table of content or create an empty new "
              "project."),
        this));
    auto* form = new QFormLayout;
    edNewProjectTitle = new QLineEdit(this);
    edNewProjectTitle->setObjectName(QStringLiteral("edNewProjectTitle"));
    cbNewProjectLanguage = new QComboBox(this);
    cbNewProjectLanguage->setObjectName(QStringLiteral("cbNewProjectLanguage"));
    edNewProjectToc = new QPlainTextEdit(this);
    edNewProjectToc->setObjectName(QStringLiteral("edNewProjectToc"));
    edNewProjectToc->setTabChangesFocus(false);
    // The filter sees Tab before the editor does; otherwise the editor would type the tab at the
    // caret instead of indenting the line.
    edNewProjectToc->installEventFilter(this);
    form->addRow(FxnTr("Project title :"), edNewProjectTitle);
    form->addRow(FxnTr("Project language :"), cbNewProjectLanguage);
    form->addRow(FxnTr("Table of contents :"), edNewProjectToc);
    layout->addLayout(form, 1);
    lytLblImportExistingToc = new QLabel(FxnTr("Import from existing project..."), this);
    lytLblImportExistingToc->setObjectName(QStringLiteral("lytLblImportExistingToc"));
    lytLblImportExistingToc->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the click is caught as a mouse release in eventFilter.
    lytLblImportExistingToc->installEventFilter(this);
    layout->addWidget(lytLblImportExistingToc);
    auto* buttons = new QHBoxLayout;
    btnCreateProject = new QPushButton(FxnTr("Create project"), this);
    btnCreateProject->setObjectName(QStringLiteral("btnCreateProject"));
    btnCreateProject->setDefault(true);
    btnEmptyProject = new QPushButton(FxnTr("Create empty project"), this);
    btnEmptyProject->setObjectName(QStringLiteral("btnEmptyProject"));
    btnCancel = new QPushButton(FxnTr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(btnCreateProject);
    buttons->addWidget(btnEmptyProject);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnCreateProject, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    // Nothing is cleared for the empty project: the fields keep their text, so the caller has to
    // look at the result before using them.
    connect(btnEmptyProject, &QPushButton::clicked, this, [this] { done(mrIgnoreResult); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    auto& localization = container::ServiceLocator::global().resolve<IFxnCliServiceLocalization>();
    cbNewProjectLanguage->blockSignals(true);
    // The language id travels as item data, which ProjectLanguageId reads back. The change handler
    // is connected only after this loop, so adding the first item, which moves the index from -1
    // to 0, switches no dictionary.
    for (const TFxnLanguageListItem& item : localization.GetLanguageList())
        cbNewProjectLanguage->addItem(item.name, QVariant::fromValue(item.lcid));
    cbNewProjectLanguage->blockSignals(false);
    // The dictionary of the chosen language becomes active.
    connect(cbNewProjectLanguage, &QComboBox::currentIndexChanged, this, [this](int) {
        TmodDataConnection* connection = TmodDataConnection::Instance();
        // Without a data connection or dictionaries, choosing a language changes the selection
        // only.
        if (IFxnDictionaries* d = connection ? connection->Dictionaries() : nullptr)
            d->EnableDictionary(std::uint32_t(ProjectLanguageId()), false);
    });
    resize(520, 460);
    setMinimumSize(480, 400);
    container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>().FormSizeInit(this);
}

// Puts the fields back to their starting values, so text from an earlier showing of the same
// dialog does not survive.
void TwinNewProject::onShow() {
    container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>().FormSizeLoad(this);
    edNewProjectTitle->setText(FxnTr("Title of this help project"));
    // findData gives -1 when the list has no such language; the current selection then stays.
    const int english = cbNewProjectLanguage->findData(QVariant::fromValue(std::uint32_t(1033)));
    if (english >= 0) cbNewProjectLanguage->setCurrentIndex(english);
    edNewProjectToc->setPlainText(
        QStringLiteral("Introduction\n\tWelcome\n\tWhat's new\nGetting Started\n\tSystem "
                       "requirements\n\tGetting help"));
    edNewProjectTitle->setFocus();
}

// The flag is left as it came in, so this dialog never refuses to close; closing is just the
// moment to keep its size.
void TwinNewProject::closeQuery(bool&) {
    container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>().FormSizeSave(this);
}

QString TwinNewProject::ProjectTitle() const {
    return edNewProjectTitle->text();
}

// With no current item, as in an empty language list, the data is invalid and 1033 is returned,
// the same id onShow looks for.
int TwinNewProject::ProjectLanguageId() const {
    const QVariant v = cbNewProjectLanguage->currentData();
    return v.isValid() ? int(v.toUInt()) : 1033;
}

// Leading tabs and blank lines are kept. The starting text gives six entries, such as
// "Introduction" and "\tWelcome"; an empty field gives one empty entry, not an empty list.
QStringList TwinNewProject::TableOfContents() const {
    return edNewProjectToc->toPlainText().split(QLatin1Char('\n'));
}

// Returning true stops the event; everything not handled here must reach the base class.
bool TwinNewProject::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edNewProjectToc && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            QTextCursor c = edNewProjectToc->textCursor();
            // The column is taken before the edit, because the caret is set again from it
            // afterwards.
            const int column = c.positionInBlock();
            QTextCursor start(c.block());
            if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)) {
                // The tab goes to the start of the line wherever the caret stands. In "Welcome"
                // with the caret at column 3, the line becomes "\tWelcome" and the caret moves to
                // column 4, still before the same letter.
                start.insertText(QStringLiteral("\t"));
                c.setPosition(c.block().position() + column + 1);
            } else if (c.block().text().startsWith(QLatin1Char('\t'))) {
                // Takes away one leading tab; a caret at column 3 goes to 2, and one at column 0
                // stays there instead of slipping into the line above.
                start.deleteChar();
                c.setPosition(c.block().position() + std::max(0, column - 1));
            }
            edNewProjectToc->setTextCursor(c);
            return true;  // consumed: no tab typed at the caret, no focus change
        }
    }
    if (watched == lytLblImportExistingToc && event->type() == QEvent::MouseButtonRelease) {
        TmodGeneral* general = TmodGeneral::Instance();
        if (!general) return true;
        // The dialog is borrowed from the command module, so its filters and the selected one are
        // remembered here and put back after use.
        QFileDialog& dialog = general->OpenDialog();
        const QStringList filters = dialog.nameFilters();
        const QString filter = dialog.selectedNameFilter();
        const QStringList importFilters =
            TmodGeneral::QtFileFilters(FxnTr("All documents|*.chm;*.hhp;*.fxn") + QLatin1Char('|') +
                                       FxnTr("CHM help file  (*.chm; *.hhp)|*.chm;*.hhp") +
                                       QLatin1Char('|') + FxnTr("Folionix project  (*.fxn)|*.fxn") +
                                       QLatin1Char('|') + FxnTr("All Files  (*.*)|*.*"));
        dialog.setNameFilters(importFilters);
        dialog.selectNameFilter(importFilters.first());
        // The chosen name is copied out before the filters are restored and before the import
        // starts.
        const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        const QString file = chosen ? dialog.selectedFiles().first() : QString();
        // The list has to be back before the old entry can be selected in it.
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filter);
        if (chosen) ImportTableOfContents(file);
        return true;
    }
    return TFxnForm::eventFilter(watched, event);
}

void TwinNewProject::ImportTableOfContents(const QString& aFileName) {
    auto& notify = container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>();
    // Gives the suffix after the last dot in lower case with its dot: "Book.CHM" becomes ".chm",
    // which is found in the first entry below.
    const QString ext = QLatin1Char('.') + QFileInfo(aFileName).suffix().toLower();
    auto error = [&](const QString& text) {
        notify.NotifyUser(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
    };
    // Membership is a text search in the filter entry, as the entries are written.
    if (FxnTr("CHM help file  (*.chm; *.hhp)|*.chm;*.hhp").contains(ext, Qt::CaseInsensitive)) {
        // Help files are decompiled by the help file importer, which has not landed.
        error(FxnTr("An error occurred while decompiling the help file"));
    } else if (FxnTr("Folionix project  (*.fxn)|*.fxn").contains(ext, Qt::CaseInsensitive)) {
        // Replaces all the text in the field, including what the user typed, and clears its undo
        // history.
        edNewProjectToc->setPlainText(
            TmodDataConnection::Instance()->Projects().ImportTableOfContentsForProject(aFileName));
    } else {
        error(FxnTr("Can't import this file: unknown file format."));
    }
}

}  // namespace fxn
