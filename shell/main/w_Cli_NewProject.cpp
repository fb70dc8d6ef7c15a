// The new project dialog.
#include "shell/main/w_Cli_NewProject.h"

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
#include <QSignalBlocker>
#include <QTextBlock>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "import/u_Cli_ImporterChm.h"
#include "platform/container/Container.h"
#include "shell/main/m_Cli_General.h"
#include "shell/main/u_Cli_FileDialogs.h"

namespace fxn {

// Builds the dialog for a new project's title, language and indented contents, and keeps its
// values in FLogic, which works on FSource through a raw pointer. Edits in the widgets flow into
// FLogic through the connected signals, and the accessors read FLogic rather than the widgets.
// onShow goes the other way, resetting FLogic and then filling the widgets from it. The event
// filter serves the Tab keys in the contents editor and the click on the import label; both change
// FLogic first and then bring the editor's text into line with signals blocked.
TwinNewProject::TwinNewProject(QWidget* aParent)
    : TFxnForm(aParent), FSource(FxnNewProjectSource()), FLogic(FSource.get()) {
    setObjectName(QStringLiteral("winNewProject"));
    setWindowTitle(FxnTr(NewProjectDialogLogic::kCaption));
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
    // Tab stays a text key here, and eventFilter sees it before the editor does and turns it into
    // an indent step for the whole line.
    edNewProjectToc->setTabChangesFocus(false);
    edNewProjectToc->installEventFilter(this);
    form->addRow(FxnTr("Project title :"), edNewProjectTitle);
    form->addRow(FxnTr("Project language :"), cbNewProjectLanguage);
    form->addRow(FxnTr("Table of contents :"), edNewProjectToc);
    layout->addLayout(form, 1);
    lytLblImportExistingToc = new QLabel(FxnTr("Import from existing project..."), this);
    lytLblImportExistingToc->setObjectName(QStringLiteral("lytLblImportExistingToc"));
    lytLblImportExistingToc->setCursor(Qt::PointingHandCursor);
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
    // A third result beside Accepted and Rejected. The text typed so far stays in FLogic, so only
    // the result code tells the caller that an empty project was chosen.
    connect(btnEmptyProject, &QPushButton::clicked, this, [this] { done(mrIgnoreResult); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    auto& localization = container::ServiceLocator::global().resolve<IFxnCliServiceLocalization>();
    cbNewProjectLanguage->blockSignals(true);
    // The first item added to an empty combo box becomes current by itself. The id kept as item
    // data is what onShow searches for and what the index handler passes on; the name is only
    // shown.
    for (const TFxnLanguageListItem& item : localization.GetLanguageList())
        cbNewProjectLanguage->addItem(item.name, QVariant::fromValue(item.lcid));
    cbNewProjectLanguage->blockSignals(false);
    // The widgets show the logic's values; edits go to it.
    connect(edNewProjectTitle, &QLineEdit::textChanged, this,
            [this](const QString& aText) { FLogic.SetTitle(aText); });
    connect(edNewProjectToc, &QPlainTextEdit::textChanged, this,
            [this] { FLogic.SetTableOfContentsText(edNewProjectToc->toPlainText()); });
    connect(cbNewProjectLanguage, &QComboBox::currentIndexChanged, this, [this](int) {
        const QVariant v = cbNewProjectLanguage->currentData();
        // With no current item the data is invalid, and FLogic keeps the language it has.
        if (v.isValid()) FLogic.SetLanguage(v.toUInt());
    });
    resize(520, 460);
    setMinimumSize(480, 400);
    KeepFormSize();
}

void TwinNewProject::onShow() {
    // The reset has to come first, or the widgets would be filled with the entries of the previous
    // showing. Signals are not blocked here, so each changed widget writes the value it was just
    // given back to FLogic.
    FLogic.Reset();
    edNewProjectTitle->setText(FLogic.Title());
    const int language = cbNewProjectLanguage->findData(QVariant::fromValue(FLogic.Language()));
    // findData gives -1 for a language that is not in the list; passing that on would clear the
    // combo box, so its selection is left alone.
    if (language >= 0) cbNewProjectLanguage->setCurrentIndex(language);
    edNewProjectToc->setPlainText(FLogic.TableOfContentsText());
    edNewProjectTitle->setFocus();
}

QString TwinNewProject::ProjectTitle() const {
    return FLogic.Title();
}

int TwinNewProject::ProjectLanguageId() const {
    return int(FLogic.Language());
}

QStringList TwinNewProject::TableOfContents() const {
    return FLogic.TableOfContents();
}

bool TwinNewProject::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edNewProjectToc && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier, and both count as
        // outdent.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            const bool outdent =
                key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            // FLogic changes its own text here and returns what the editor must repeat. The caret
            // position is taken from the editor, so both texts have to match character for
            // character before the call.
            const NewProjectDialogLogic::TIndentStep step =
                FLogic.IndentLine(edNewProjectToc->textCursor().position(), outdent);
            // The same step on the widget's text, so that it can be undone there.
            QTextCursor c = edNewProjectToc->textCursor();
            {
                // Without the block, textChanged would send the whole text back to FLogic, which
                // has already made this step. Only the editor's own signals are held, and only
                // until the end of this scope.
                const QSignalBlocker block(edNewProjectToc);
                QTextCursor start(edNewProjectToc->document());
                start.setPosition(step.LineStart);
                // With LineStart 4, a Change of 1 inserts a tab at position 4 and a Change of -1
                // deletes the character there; 0 leaves the text as it is.
                if (step.Change > 0) start.insertText(QStringLiteral("\t"));
                if (step.Change < 0) start.deleteChar();
            }
            // Set after the edit, because Caret is applied to the changed text. Moving the cursor
            // this way also drops any selection.
            c.setPosition(step.Caret);
            edNewProjectToc->setTextCursor(c);
            return true;  // consumed: no tab typed at the caret, no focus change
        }
    }
    if (watched == lytLblImportExistingToc && event->type() == QEvent::MouseButtonRelease) {
        TmodGeneral* general = TmodGeneral::Instance();
        // Without the general module there is no file dialog to ask with, so the click is consumed
        // and nothing happens.
        if (!general) return true;
        using L = NewProjectDialogLogic;
        TFxnFileDialogUse use;
        use.Filters = TmodGeneral::QtFileFilters(
            QStringList{FxnTr(L::kFilterAll), FxnTr(L::kFilterHelpFile), FxnTr(L::kFilterProject),
                        FxnTr(L::kFilterAnyFile)}
                .join(QLatin1Char('|')));
        use.Suffix = general->OpenDialog().defaultSuffix();
        const QString file = FxnAskFileName(general->OpenDialog(), use);
        // An empty name means that no file was chosen, and the contents stay as they are.
        if (!file.isEmpty()) ImportTableOfContents(file);
        return true;
    }
    return TFxnForm::eventFilter(watched, event);
}

// A help file is read here through the importer, any other file by FLogic. Success on either path
// ends with the editor showing FLogic's text; failure leaves the editor untouched and falls
// through to the message at the end.
void TwinNewProject::ImportTableOfContents(const QString& aFileName) {
    QString error;
    if (NewProjectDialogLogic::ImportSourceOf(aFileName) ==
        NewProjectDialogLogic::TImportSource::HelpFile) {
        // The help file's contents as indented lines; the open project is not touched (the
        // importer only reads the trees) and its private folder goes with it.
        TFxnImporterChm importer(aFileName);
        bool imported = false;
        try {
            imported = importer.Import();
        } catch (const std::exception&) {
            imported = false;
        }
        if (imported) {
            QStringList lines;
            // Depth becomes leading tabs: a node at depth 0 starts at the margin, one at depth 2
            // gets two tabs before its caption.
            for (const auto* node : importer.TocTree().Walk())
                lines << QString(node->Depth, QLatin1Char('\t')) +
                             FxnImportCaption(node->Item.sName);
            FLogic.SetTableOfContentsText(lines.join(QLatin1Char('\n')));
            const QSignalBlocker block(edNewProjectToc);
            // The text is read back from FLogic rather than taken from the joined lines, so the
            // editor shows exactly what FLogic holds, as later indent steps need. Replacing the
            // text also clears the editor's undo history.
            edNewProjectToc->setPlainText(FLogic.TableOfContentsText());
            return;
        }
        error = FxnTr(NewProjectDialogLogic::kHelpFileError);
    } else if (FLogic.ImportTableOfContents(aFileName, error)) {
        const QSignalBlocker block(edNewProjectToc);
        edNewProjectToc->setPlainText(FLogic.TableOfContentsText());
        return;
    }
    // A failure that gives no error text ends silently.
    if (!error.isEmpty()) {
        container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>().NotifyUser(
            error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
    }
}

}  // namespace fxn
