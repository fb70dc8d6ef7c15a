// The date and time format dialog.
#include "shell/editor/w_Cli_DateTimeFormat.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "platform/container/Container.h"
#include "platform/ui/DialogHeader.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {

// Binds a column of text boxes to a TFxnDateTimeFormatLogic and previews the pattern being edited
// or focused. EditDateTimeFormat makes a new logic object from the caller's patterns, load copies
// its values into the boxes, and edits flow back through the textChanged handlers. The caller's
// patterns are written only when the dialog ends accepted, which done can also bring about after a
// cancel. Boxes and logic fields are matched by index alone, so their order must agree.
// FxnCustomizeProjectDateTimeFormats runs all this for the open project and stores the result.
constexpr int kHeaderImage = 94;

IFxnCliServiceUserNotification& notification() {
    return container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>();
}

}  // namespace

TwinDateTimeFormat::TwinDateTimeFormat(QWidget* aParent, const QLocale& aLocale,
                                       const TFxnLocaleDateTimeFormats& aLocaleFormats)
    : TFxnForm(aParent), FLocale(aLocale), FLocaleFormats(aLocaleFormats) {
    setObjectName(QStringLiteral("winDateTimeFormat"));
    setWindowTitle(FxnTr("Date / Time format options"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new ui::DialogHeader(
        this, FxnTr("Define date and time formats"),
        FxnTr("Specify custom date and time formats for system variables."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, kHeaderImage)));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    root->addLayout(body, 1);
    auto* form = new QFormLayout;
    // Makes the boxes in the order of the logic's fields. load later indexes Edits up to
    // kFieldCount, so Fields() has to yield at least that many.
    for (const TFxnDateTimeFormatLogic::Field& f : TFxnDateTimeFormatLogic::Fields()) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(f.Name));
        const QString caption = FxnTr(f.Caption) + QStringLiteral(" :");
        edit->setAccessibleName(caption);
        edit->installEventFilter(this);
        // Read before the push_back below, so the first box gets 0 and the second 1. The handler
        // captures the number by value because it runs long after this loop.
        const int index = int(Edits.size());
        connect(edit, &QLineEdit::textChanged, this, [this, index](const QString& t) {
            // Ignores the signals load causes by filling the boxes, and anything that comes before
            // EditDateTimeFormat has made the logic.
            if (FLoading || !FLogic) return;
            FLogic->SetValue(index, t);
            lblPreview->setText(FLogic->Preview(index));
        });
        form->addRow(caption, edit);
        Edits.push_back(edit);
    }
    body->addLayout(form);
    auto* preview = new QGroupBox(FxnTr("Preview"), this);
    auto* previewLayout = new QVBoxLayout(preview);
    lblPreview = new QLabel(TFxnDateTimeFormatLogic::NoPreviewText(), preview);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    lblPreview->setAccessibleName(FxnTr("Preview"));
    // Keeps QLabel from detecting markup in a preview and showing it as rich text.
    lblPreview->setTextFormat(Qt::PlainText);
    previewLayout->addWidget(lblPreview);
    body->addWidget(preview);
    auto* info = new QLabel(FxnTr("Initial format is based on project language. Click to launch "
                                  "the help file and learn more about formatting options."),
                            this);
    info->setObjectName(QStringLiteral("lblInfo"));
    info->setWordWrap(true);
    body->addWidget(info);
    auto* buttons = new QHBoxLayout;
    btnReset = new QPushButton(FxnTr("Reset"), this);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    btnReset->setToolTip(FxnTr("Reset format settings based on project language"));
    btnReset->setAccessibleName(FxnTr("Reset"));
    // Push buttons in a QDialog are auto-default, so without this Reset could become the button
    // that Enter presses.
    btnReset->setAutoDefault(false);
    buttons->addWidget(btnReset);
    buttons->addStretch(1);
    std::tie(btnOK, btnCancel) =
        ui::addOkCancelButtons(this, buttons, FxnTr("OK"), FxnTr("Cancel"));
    body->addLayout(buttons);
    connect(btnReset, &QPushButton::clicked, this, [this] { reset(); });
    resize(440, 520);
    // Has to follow the filling of the layouts, since the size hint is computed from them.
    setMinimumSize(sizeHint());
    KeepFormSize();
}

TwinDateTimeFormat::~TwinDateTimeFormat() = default;

bool TwinDateTimeFormat::EditDateTimeFormat(TFxnProjectDateTimeFormat& aDateTimeFormat,
                                            bool isOverridenEdit) {
    // A new logic object for each call keeps the edits of an earlier, cancelled call from coming
    // back.
    FLogic = std::make_unique<TFxnDateTimeFormatLogic>(aDateTimeFormat, isOverridenEdit, FLocale,
                                                       FLocaleFormats, Clock);
    load();
    if (ShowModal() != QDialog::Accepted) return false;
    aDateTimeFormat = FLogic->Format();
    return true;
}

void TwinDateTimeFormat::load() {
    // Silences the textChanged handlers. Otherwise filling the boxes would write each changed text
    // back through SetValue and leave the preview on one of the fields.
    FLoading = true;
    for (int i = 0; i < TFxnDateTimeFormatLogic::kFieldCount; ++i) {
        Edits[size_t(i)]->setPlaceholderText(FLogic->Placeholder());
        Edits[size_t(i)]->setText(FLogic->Value(i));
    }
    FLoading = false;
    lblPreview->setText(TFxnDateTimeFormatLogic::NoPreviewText());
}

bool TwinDateTimeFormat::eventFilter(QObject* aWatched, QEvent* anEvent) {
    if (anEvent->type() == QEvent::FocusIn && FLogic) {
        // The box's position in Edits is its field index; a watched object outside Edits gives -1.
        const auto it = std::find(Edits.begin(), Edits.end(), aWatched);
        lblPreview->setText(FLogic->Preview(it == Edits.end() ? -1 : int(it - Edits.begin())));
    }
    return TFxnForm::eventFilter(aWatched, anEvent);
}

int TwinDateTimeFormat::ask(const QString& aQuestion, bool aWithCancel) {
    TMsgDlgButtons buttons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
    if (aWithCancel) buttons = {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel};
    return notification().NotifyUser(
        aQuestion, aWithCancel ? TMsgDlgType::mtWarning : TMsgDlgType::mtConfirmation, buttons, -1);
}

void TwinDateTimeFormat::reset() {
    if (!FLogic) return;
    // Any answer but Yes leaves the patterns as they are; when the logic does not call for the
    // question, the reset goes ahead at once.
    if (FLogic->ResetAsks() && ask(TFxnDateTimeFormatLogic::ResetQuestion(), false) != mrYes)
        return;
    FLogic->Reset();
    // The logic changed underneath the boxes, so they are filled again and the preview is emptied.
    load();
}

// Stands in the way of cancelling with unsaved changes. Yes turns the cancel into an accept, so
// EditDateTimeFormat writes the patterns back; No lets them go; any other answer returns without
// calling the base class, which keeps the dialog open. An accepted result passes without a
// question.
void TwinDateTimeFormat::done(int aResult) {
    if (aResult != QDialog::Accepted && FLogic && FLogic->Modified()) {
        const int answer = ask(TFxnDateTimeFormatLogic::SaveQuestion(), true);
        if (answer == mrYes)
            aResult = QDialog::Accepted;
        else if (answer != mrNo)
            return;
    }
    TFxnForm::done(aResult);
}

void FxnCustomizeProjectDateTimeFormats(QWidget* aParent, TmodDataConnection& aConnection) {
    TmodDataConnection* c = &aConnection;
    TFxnProjectsMetaEx& meta = c->ProjectsMetaEx();
    // The project's language picks both the locale and the default formats, so previews and Reset
    // follow the project and not the user interface.
    const auto lcid = static_cast<std::uint32_t>(c->Projects().GetProjectLanguage());
    const QLocale locale(
        container::ServiceLocator::global().resolve<IFxnCliServiceLocalization>().GetLanguageCode(
            lcid, false));
    TwinDateTimeFormat dialog(aParent, locale, meta.LocaleFormats(lcid));
    TFxnProjectDateTimeFormat formats = meta.GetProjectDateTimeFormat();
    if (!dialog.EditDateTimeFormat(formats, false)) return;
    meta.SetProjectDateTimeFormat(formats);
    // Comes after the patterns are stored, so that listeners who rebuild at once read the new
    // ones.
    container::ServiceLocator::global()
        .resolve<IFxnCliServiceEvents>()
        .OnLibraryItemCacheInvalidationNeeded()
        .Invoke(TFxnDateTimeFormatLogic::VariableIds());
}

}  // namespace fxn
