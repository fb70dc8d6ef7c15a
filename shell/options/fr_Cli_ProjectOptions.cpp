// The project options frame.
#include "shell/options/fr_Cli_ProjectOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Fxn.Cli.Dictionaries.h"
#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.ProjectOptions.h"
#include "platform/container/Container.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/editor/w_Cli_DateTimeFormat.h"

namespace fxn {

namespace {

// Where the dictionaries of the office suite's extension site are listed.
const char kDictionarySearchPage[] = "https://extensions.libreoffice.org/?Tags%5B%5D=50";

constexpr int kCustomIconCount = ProjectOptionsLogic::kCustomIconCount;

QComboBox* fixedList(QWidget* aParent, const char* aName) {
    auto* box = new QComboBox(aParent);
    box->setObjectName(QLatin1String(aName));
    box->setEditable(false);
    box->setMaxVisibleItems(12);
    return box;
}

// Selects the entry carrying a value, or none.
void selectByData(QComboBox* aBox, const QVariant& aValue) {
    // An unknown value gives index -1, which clears the selection. The language and charset
    // handlers ignore that index, so it isn't written to the project.
    aBox->setCurrentIndex(aBox->findData(aValue));
}

IFxnCliServiceUserNotification& notification() {
    return container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>();
}

}  // namespace

// The handlers of the widgets run their changes through here, since no caller above them could
// catch an exception. The name goes to the log as the place of the error. Methods called by the
// frame's host, such as UpdateContent, log and rethrow instead.
template <class F>
void TfrmProjectOptions::guarded(const char* aName, F&& f) {
    // No exception crosses the event loop: it is logged and shown.
    try {
        f();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging) FSvcDebugLogging->LogException(e, QString::fromLatin1(aName));
        notification().NotifyUser(QString::fromUtf8(e.what()), TMsgDlgType::mtError,
                                  {TMsgDlgBtn::mbOK}, -1);
    }
}

// Builds the three tabs and connects them, but fills in no project values: SetupFields loads the
// fixed lists at the first showing, UpdateContent the project's values. FLogic works on *FStore,
// so the store has to be constructed first and outlive it.
TfrmProjectOptions::TfrmProjectOptions(QWidget* AOwner)
    : TfrmBase(AOwner), FStore(FxnProjectOptionsStore()), FLogic(*FStore) {
    setObjectName(QStringLiteral("frmProjectOptions"));
    auto* layout = new QVBoxLayout(this);
    pcOptions = new QTabWidget(this);
    pcOptions->setObjectName(QStringLiteral("pcOptions"));
    layout->addWidget(pcOptions);

    // "Project settings"
    auto* project = new QWidget(pcOptions);
    auto* projectForm = new QFormLayout(project);
    edProjectTitle = new QLineEdit(project);
    edProjectTitle->setObjectName(QStringLiteral("edProjectTitle"));
    projectForm->addRow(FxnTr("Project title :"), edProjectTitle);
    cmbProjectDefaultTopic = fixedList(project, "cmbProjectDefaultTopic");
    projectForm->addRow(FxnTr("Default topic :"), cmbProjectDefaultTopic);
    // Makes one text row whose value is written when editing ends, on Enter or when the focus
    // leaves. The inner handler copies the field's id and pointer, because it runs long after this
    // helper has returned.
    auto field = [&](const char* aName, const QString& aLabel, TFxnProjectField aField) {
        auto* edit = new QLineEdit(project);
        edit->setObjectName(QLatin1String(aName));
        projectForm->addRow(aLabel, edit);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, aField] {
            if (FLoading) return;
            guarded("TfrmProjectOptions.ProjectFieldChange",
                    [&] { FLogic.SetField(aField, edit->text()); });
        });
        return edit;
    };
    edProjectAuthor = field("edProjectAuthor", FxnTr("Author :"), TFxnProjectField::Author);
    edProjectVersion = field("edProjectVersion", FxnTr("Version :"), TFxnProjectField::Version);
    edProjectCopyright =
        field("edProjectCopyright", FxnTr("Copyright :"), TFxnProjectField::Copyright);
    edProjectSummary = field("edProjectSummary", FxnTr("Summary :"), TFxnProjectField::Summary);
    edProjectComment = new QPlainTextEdit(project);
    edProjectComment->setObjectName(QStringLiteral("edProjectComment"));
    edProjectComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    projectForm->addRow(FxnTr("Comment :"), edProjectComment);
    pcOptions->addTab(project, FxnTr("Project settings"));

    // "Language settings"
    auto* language = new QWidget(pcOptions);
    auto* languageForm = new QFormLayout(language);
    auto* languageRow = new QHBoxLayout;
    cbProjectLanguage = fixedList(language, "cbProjectLanguage");
    cbProjectLanguage->setAccessibleName(FxnTr("Project language :"));
    languageRow->addWidget(cbProjectLanguage, 1);
    lblUpdateDictionary = NewLinkLabel(FxnTr("Update Dictionary"), language);
    lblUpdateDictionary->setObjectName(QStringLiteral("lblUpdateDictionary"));
    languageRow->addWidget(lblUpdateDictionary);
    languageForm->addRow(FxnTr("Project language :"), languageRow);
    cbProjectLanguageCharset = fixedList(language, "cbProjectLanguageCharset");
    languageForm->addRow(FxnTr("Project charset :"), cbProjectLanguageCharset);
    lblDateTimeFormatCustomize = NewLinkLabel(FxnTr("Customize..."), language);
    lblDateTimeFormatCustomize->setObjectName(QStringLiteral("lblDateTimeFormatCustomize"));
    languageForm->addRow(FxnTr("Date / Time format :"), lblDateTimeFormatCustomize);
    pcOptions->addTab(language, FxnTr("Language settings"));

    // "Automated settings"
    auto* automated = new QWidget(pcOptions);
    auto* automatedLayout = new QVBoxLayout(automated);
    auto* syncRow = new QHBoxLayout;
    cbProjectHelpIdSynchronize =
        new QCheckBox(FxnTr("Always synchronize Help ID with topic caption"), automated);
    cbProjectHelpIdSynchronize->setObjectName(QStringLiteral("cbProjectHelpIdSynchronize"));
    syncRow->addWidget(cbProjectHelpIdSynchronize);
    lblHelpIdSynchronizeNow = NewLinkLabel(FxnTr("Synchronize now..."), automated);
    lblHelpIdSynchronizeNow->setObjectName(QStringLiteral("lblHelpIdSynchronizeNow"));
    syncRow->addWidget(lblHelpIdSynchronizeNow);
    syncRow->addStretch(1);
    automatedLayout->addLayout(syncRow);
    auto* defaults = new QGroupBox(FxnTr("Default properties for new topics"), automated);
    auto* defaultsForm = new QFormLayout(defaults);
    auto list = [&](const char* aName, const QStringList& anItems) {
        QComboBox* box = fixedList(defaults, aName);
        box->addItems(anItems);
        return box;
    };
    // The position of an entry is its stored value: the handlers pass currentIndex to the logic
    // and loading sets it back the same way. "Show external URL", for example, is kind 2.
    // Inserting or reordering entries would change the meaning of existing projects.
    cmbTopicKind =
        list("cmbTopicKind", {FxnTr("Normal topic"), FxnTr("Empty topic"),
                              FxnTr("Show external URL"), FxnTr("Include external file")});
    defaultsForm->addRow(FxnTr("Kind :"), cmbTopicKind);
    // The label is a member, not just a text given to addRow, because updateKindItems changes its
    // wording and hides it together with the field.
    lblTopicFileOrUrl = new QLabel(FxnTr("URL :"), defaults);
    edTopicFileOrUrl = new QLineEdit(defaults);
    edTopicFileOrUrl->setObjectName(QStringLiteral("edTopicFileOrUrl"));
    defaultsForm->addRow(lblTopicFileOrUrl, edTopicFileOrUrl);
    // Header and footer share the rule ShowsCustomText, which goes by position, so the custom text
    // has to stand at the same place, index 2, in both lists.
    cmbTopicHeader = list("cmbTopicHeader", {FxnTr("Display topic title"), FxnTr("Hide the header"),
                                             FxnTr("Display custom text")});
    defaultsForm->addRow(FxnTr("Header :"), cmbTopicHeader);
    lblTopicHeaderText = new QLabel(FxnTr("Custom text :"), defaults);
    edTopicHeaderText = new QLineEdit(defaults);
    edTopicHeaderText->setObjectName(QStringLiteral("edTopicHeaderText"));
    defaultsForm->addRow(lblTopicHeaderText, edTopicHeaderText);
    cmbTopicFooter =
        list("cmbTopicFooter", {FxnTr("Display project copyright"), FxnTr("Hide the footer"),
                                FxnTr("Display custom text")});
    defaultsForm->addRow(FxnTr("Footer :"), cmbTopicFooter);
    lblTopicFooterText = new QLabel(FxnTr("Custom text :"), defaults);
    edTopicFooterText = new QLineEdit(defaults);
    edTopicFooterText->setObjectName(QStringLiteral("edTopicFooterText"));
    defaultsForm->addRow(lblTopicFooterText, edTopicFooterText);
    cmbTopicStatus = fixedList(defaults, "cmbTopicStatus");
    defaultsForm->addRow(FxnTr("Status :"), cmbTopicStatus);
    // A list with check boxes, since a topic can belong to several builds. Row 0 stands for all
    // builds; FillBuildTagList puts the tags after it.
    cmbTopicIncludedInBuild = new QListWidget(defaults);
    cmbTopicIncludedInBuild->setObjectName(QStringLiteral("cmbTopicIncludedInBuild"));
    cmbTopicIncludedInBuild->setAccessibleName(FxnTr("Included in builds :"));
    cmbTopicIncludedInBuild->setMaximumHeight(90);
    defaultsForm->addRow(FxnTr("Included in builds :"), cmbTopicIncludedInBuild);
    cmbTopicVisibility =
        list("cmbTopicVisibility",
             {FxnTr("Visible"), FxnTr("Hidden in table of contents"), FxnTr("Hidden")});
    defaultsForm->addRow(FxnTr("Visibility :"), cmbTopicVisibility);
    galTopicIcon = new QListWidget(defaults);
    galTopicIcon->setObjectName(QStringLiteral("galTopicIcon"));
    galTopicIcon->setViewMode(QListView::IconMode);
    galTopicIcon->setIconSize(QSize(16, 16));
    galTopicIcon->setSpacing(2);
    // Static keeps the icons from being dragged to another place.
    galTopicIcon->setMovement(QListView::Static);
    galTopicIcon->setResizeMode(QListView::Adjust);
    galTopicIcon->setSelectionMode(QAbstractItemView::SingleSelection);
    galTopicIcon->setMaximumHeight(100);
    defaultsForm->addRow(FxnTr("Icon :"), galTopicIcon);
    galTopicIcon->setAccessibleName(FxnTr("Icon :"));
    automatedLayout->addWidget(defaults);
    cbProjectCompressIncludedPictures =
        new QCheckBox(FxnTr("Compress un-compressed included library pictures"), automated);
    cbProjectCompressIncludedPictures->setObjectName(
        QStringLiteral("cbProjectCompressIncludedPictures"));
    automatedLayout->addWidget(cbProjectCompressIncludedPictures);
    automatedLayout->addStretch(1);
    pcOptions->addTab(automated, FxnTr("Automated settings"));

    // Writing back: each edit reaches the project at once.
    connect(edProjectTitle, &QLineEdit::editingFinished, this, [this] { projectTitleValidate(); });
    connect(cmbProjectDefaultTopic, &QComboBox::currentIndexChanged, this, [this] {
        if (FLoading) return;
        guarded("TfrmProjectOptions.cmbProjectDefaultTopicPropertiesChange", [&] {
            FLogic.SetField(TFxnProjectField::DefaultTopic,
                            cmbProjectDefaultTopic->currentData().toString());
        });
    });
    // A plain text edit has no editingFinished signal, so the comment is written at every change
    // of its text.
    connect(edProjectComment, &QPlainTextEdit::textChanged, this, [this] {
        if (FLoading) return;
        guarded("TfrmProjectOptions.ProjectFieldChange", [&] {
            FLogic.SetField(TFxnProjectField::Comment, edProjectComment->toPlainText());
        });
    });
    connect(cbProjectLanguage, &QComboBox::currentIndexChanged, this, [this] {
        // Without the index test a cleared selection would be stored as language 0, because an
        // invalid item value converts to 0.
        if (FLoading || cbProjectLanguage->currentIndex() < 0) return;
        guarded("TfrmProjectOptions.cbProjectLanguagePropertiesChange", [&] {
            FLogic.SetLanguage(cbProjectLanguage->currentData().toInt());
            // The link depends on the chosen language, so it is worked out again after each
            // change.
            updateDictionaryLink();
        });
    });
    connect(cbProjectLanguageCharset, &QComboBox::currentIndexChanged, this, [this] {
        if (FLoading || cbProjectLanguageCharset->currentIndex() < 0) return;
        guarded("TfrmProjectOptions.cbProjectLanguageCharsetPropertiesChange",
                [&] { FLogic.SetCharset(cbProjectLanguageCharset->currentData().toInt()); });
    });
    connect(lblUpdateDictionary, &QLabel::linkActivated, this, [this] {
        guarded("TfrmProjectOptions.lblUpdateDictionaryCaptionClick",
                [&] { updateDictionaryClick(); });
    });
    connect(lblDateTimeFormatCustomize, &QLabel::linkActivated, this, [this] {
        guarded("lblDateTimeFormatCustomizeCaptionClick", [&] {
            // Without a connection to an open project there are no formats to edit, and the click
            // does nothing.
            if (TmodDataConnection* c = OpenProjectConnection())
                FxnCustomizeProjectDateTimeFormats(window(), *c);
        });
    });
    connect(lblHelpIdSynchronizeNow, &QLabel::linkActivated, this, [this] {
        guarded("TfrmProjectOptions.lblHelpIdSynchronizeNowCaptionClick",
                [&] { synchronizeNowClick(); });
    });
    connect(cbProjectHelpIdSynchronize, &QCheckBox::toggled, this, [this](bool aOn) {
        if (FLoading) return;
        guarded("TfrmProjectOptions.cbProjectHelpIdSynchronizeClick",
                [&] { FLogic.SetSynchronizeHelpId(aOn); });
    });
    connect(cbProjectCompressIncludedPictures, &QCheckBox::toggled, this, [this](bool aOn) {
        if (FLoading) return;
        guarded("TfrmProjectOptions.cbProjectCompressIncludedPicturesClick",
                [&] { FLogic.SetCompressIncludedPictures(aOn); });
    });
    using ChoiceSetter = void (ProjectOptionsLogic::*)(int);
    // Connects a list whose position is the stored value to its setter. The rows are shown or
    // hidden before the loading test, so they follow the list while a project is being loaded too,
    // when nothing may be written.
    auto position = [this](QComboBox* aBox, ChoiceSetter aSetter) {
        connect(aBox, &QComboBox::currentIndexChanged, this, [this, aBox, aSetter] {
            updateKindItems();
            if (FLoading || aBox->currentIndex() < 0) return;
            guarded("TfrmProjectOptions.DefaultTopicPropertyChange",
                    [&] { (FLogic.*aSetter)(aBox->currentIndex()); });
        });
    };
    // These connections come after the lists were filled. Adding the first entry to an empty combo
    // box makes it current, and that signal would otherwise already reach the handler.
    position(cmbTopicKind, &ProjectOptionsLogic::SetDefaultKind);
    position(cmbTopicHeader, &ProjectOptionsLogic::SetDefaultHeader);
    position(cmbTopicFooter, &ProjectOptionsLogic::SetDefaultFooter);
    position(cmbTopicVisibility, &ProjectOptionsLogic::SetDefaultVisibility);
    using TextSetter = void (ProjectOptionsLogic::*)(const QString&);
    // The counterpart of position for the text fields: the text is stored when editing ends.
    auto text = [this](QLineEdit* anEdit, TextSetter aSetter) {
        connect(anEdit, &QLineEdit::editingFinished, this, [this, anEdit, aSetter] {
            if (FLoading) return;
            guarded("TfrmProjectOptions.DefaultTopicPropertyChange",
                    [&] { (FLogic.*aSetter)(anEdit->text()); });
        });
    };
    text(edTopicFileOrUrl, &ProjectOptionsLogic::SetDefaultFileOrUrl);
    text(edTopicHeaderText, &ProjectOptionsLogic::SetDefaultHeaderText);
    text(edTopicFooterText, &ProjectOptionsLogic::SetDefaultFooterText);
    // A status is stored by its id and not by its position, since this list comes from the project
    // and can change.
    connect(cmbTopicStatus, &QComboBox::currentIndexChanged, this, [this] {
        if (FLoading || cmbTopicStatus->currentIndex() < 0) return;
        guarded("TfrmProjectOptions.DefaultTopicPropertyChange",
                [&] { FLogic.SetDefaultStatus(cmbTopicStatus->currentData().toString()); });
    });
    // A click on a check box goes through the rule before the state changes.
    connect(cmbTopicIncludedInBuild, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* anItem) {
                // Filling the list changes its items too; while loading, such a change is not a
                // click.
                if (FLoading) return;
                const int row = cmbTopicIncludedInBuild->row(anItem);
                // Undo Qt's own toggle, then apply the rule to the click.
                {
                    // Setting the state back would emit itemChanged again and run this handler
                    // inside itself. With the signals blocked, a click on an empty box at row 2
                    // goes from checked back to unchecked, and then ClickBuildTag(2) decides what
                    // every row shows.
                    const QSignalBlocker block(cmbTopicIncludedInBuild);
                    anItem->setCheckState(anItem->checkState() == Qt::Checked ? Qt::Unchecked
                                                                              : Qt::Checked);
                }
                ClickBuildTag(row);
            });
    // itemClicked comes from the mouse and not from setCurrentRow, so selecting an icon in code
    // doesn't start a write.
    connect(galTopicIcon, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* anItem) { ClickIcon(anItem->data(Qt::UserRole).toInt()); });
}

QString TfrmProjectOptions::GetCaption() {
    return FxnTr("Project options");
}

// The fixed lists are filled once, here. They have to be there before LoadProjectOptions can
// select a language, charset or icon in them.
void TfrmProjectOptions::OnFirstTimeShown() {
    try {
        TfrmBase::OnFirstTimeShown();
        SetupFields();
        pcOptions->setCurrentIndex(0);
    } catch (const std::exception& e) {
        LogAndRethrow(e, QStringLiteral("TfrmProjectOptions.OnFirstTimeShown"));
    }
}

void TfrmProjectOptions::OnHide() {
    try {
        TfrmBase::OnHide();
    } catch (const std::exception& e) {
        LogAndRethrow(e, QStringLiteral("TfrmProjectOptions.OnHide"));
    }
}

// Fills the lists that don't depend on the open project. The entries carry their ids as data, so
// sorting them by the translated name has no effect on what is stored.
void TfrmProjectOptions::SetupFields() {
    try {
        // Clearing and filling change the current entry. With the signals blocked, this can't
        // write a language or charset to the project.
        const QSignalBlocker languages(cbProjectLanguage), charsets(cbProjectLanguageCharset);
        cbProjectLanguage->clear();
        std::vector<TFxnLanguageListItem> items = container::ServiceLocator::global()
                                                      .resolve<IFxnCliServiceLocalization>()
                                                      .GetLanguageList();
        // The comparison follows the rules of the user's locale, so accented names are sorted
        // where a reader expects them.
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            return QString::localeAwareCompare(a.name, b.name) < 0;
        });
        for (const TFxnLanguageListItem& item : items)
            cbProjectLanguage->addItem(item.name, int(item.lcid));
        cbProjectLanguageCharset->clear();
        std::vector<std::pair<QString, int>> charsetRows;
        // The descriptions are translated before sorting, so the order is right in the language of
        // the interface.
        for (const TFxnCharsetInfo& row : CharsetTable())
            charsetRows.emplace_back(FxnTr(row.Description), row.CharsetId);
        std::sort(charsetRows.begin(), charsetRows.end(), [](const auto& a, const auto& b) {
            return QString::localeAwareCompare(a.first, b.first) < 0;
        });
        for (const auto& [name, id] : charsetRows) cbProjectLanguageCharset->addItem(name, id);
        // The icon gallery: the custom icons, then "Default".
        galTopicIcon->clear();
        for (int i = 0; i < kCustomIconCount; ++i) {
            auto* item =
                new QListWidgetItem(shell::FxnImageListIcon(shell::TFxnImageListKind::Topics, i),
                                    QString(), galTopicIcon);
            // The icon's number is the value that ClickIcon and CheckedIcon use, so the place in
            // the gallery doesn't matter to them.
            item->setData(Qt::UserRole, i);
            item->setToolTip(FxnTr("Custom icon"));
            // The icons have no caption, so screen readers get a numbered name counted from one:
            // icon 0 is read as "Custom icon 1".
            item->setData(Qt::AccessibleTextRole,
                          QStringLiteral("%1 %2").arg(item->toolTip()).arg(i + 1));
        }
        auto* standard = new QListWidgetItem(FxnTr("Default"), galTopicIcon);
        // -1 stands for the default icon and can't collide with the custom ones, which start at 0.
        standard->setData(Qt::UserRole, -1);
        standard->setToolTip(FxnTr("Default icon"));
    } catch (const std::exception& e) {
        LogAndRethrow(e, QStringLiteral("TfrmProjectOptions.SetupFields"));
    }
}

// Reads the project again and shows it. The order matters: Load must come first, as the topic
// choices and the values are taken from FLogic, and the topic list must be full before
// LoadProjectOptions selects in it. Without an open project the frame keeps what it shows.
void TfrmProjectOptions::UpdateContent() {
    try {
        TfrmBase::UpdateContent();
        if (!FStore->IsOpen()) return;
        FLogic.Load();
        {
            // The first topic added becomes the current one; unblocked, that would store it as the
            // project's default topic.
            const QSignalBlocker block(cmbProjectDefaultTopic);
            cmbProjectDefaultTopic->clear();
            for (const auto& [caption, id] : FLogic.TopicChoices())
                cmbProjectDefaultTopic->addItem(caption, id);
        }
        LoadProjectOptions();
    } catch (const std::exception& e) {
        LogAndRethrow(e, QStringLiteral("TfrmProjectOptions.UpdateContent"));
    }
}

// Copies the logic's values into the widgets. FLoading is on all the while, so the signals this
// causes are not taken for edits and written back.
void TfrmProjectOptions::LoadProjectOptions() {
    try {
        if (!FStore->IsOpen()) return;
        FLoading = true;
        edProjectTitle->setText(FLogic.Value(TFxnProjectField::Title));
        // The index counts in the logic's topic choices, so it fits only a list filled from the
        // same Load, as UpdateContent does.
        cmbProjectDefaultTopic->setCurrentIndex(FLogic.DefaultTopicIndex());
        edProjectAuthor->setText(FLogic.Value(TFxnProjectField::Author));
        edProjectVersion->setText(FLogic.Value(TFxnProjectField::Version));
        edProjectCopyright->setText(FLogic.Value(TFxnProjectField::Copyright));
        edProjectSummary->setText(FLogic.Value(TFxnProjectField::Summary));
        edProjectComment->setPlainText(FLogic.Value(TFxnProjectField::Comment));
        selectByData(cbProjectLanguage, FLogic.Language());
        selectByData(cbProjectLanguageCharset, FLogic.Charset());
        // The language handler returns early while loading, so the link has to be updated here.
        updateDictionaryLink();
        // This restores the FLoading it found, here true, so the two check boxes set after it are
        // still covered.
        LoadDefaultTopicProperties();
        cbProjectHelpIdSynchronize->setChecked(FLogic.SynchronizeHelpId());
        cbProjectCompressIncludedPictures->setChecked(FLogic.CompressIncludedPictures());
        FLoading = false;
    } catch (const std::exception& e) {
        // Left on after an error, the flag would make the handlers ignore every later edit.
        FLoading = false;
        LogAndRethrow(e, QStringLiteral("TfrmProjectOptions.LoadProjectOptions"));
    }
}

// Must run with FLoading on, because clearing and adding change the current entry and so call the
// status handler.
void TfrmProjectOptions::FillStatusList() {
    cmbTopicStatus->clear();
    for (const auto& [caption, id] : FLogic.StatusChoices()) cmbTopicStatus->addItem(caption, id);
    // The first status is the fallback; LoadDefaultTopicProperties moves on from it only when it
    // finds the stored id.
    if (cmbTopicStatus->count() > 0) cmbTopicStatus->setCurrentIndex(0);
}

// Must run with FLoading on: setting an item's flags emits itemChanged, which would pass for a
// click. Repainting is off meanwhile, so the rows appear in one go with their checks.
void TfrmProjectOptions::FillBuildTagList() {
    cmbTopicIncludedInBuild->setUpdatesEnabled(false);
    cmbTopicIncludedInBuild->clear();
    // The entry for all builds takes row 0, so tag number i of the project stands at row i + 1.
    const QStringList entries =
        QStringList{FxnTr(ProjectOptionsLogic::kAllBuilds)} + FLogic.BuildTags();
    for (const QString& entry : entries) {
        auto* item = new QListWidgetItem(entry, cmbTopicIncludedInBuild);
        // The items are checkable but not selectable, so the list has check marks and no selection
        // to confuse them with.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    }
    showBuildChecks();
    cmbTopicIncludedInBuild->setUpdatesEnabled(true);
}

// Shows the logic's check states, which are the real ones; the boxes only mirror them. Signals are
// blocked, so the update isn't taken for clicks.
void TfrmProjectOptions::showBuildChecks() {
    const QSignalBlocker block(cmbTopicIncludedInBuild);
    const std::vector<bool>& checks = FLogic.BuildChecks();
    for (int i = 0; i < cmbTopicIncludedInBuild->count(); ++i) {
        // Rows for which the logic has no state fall back to "all builds" alone: with no states
        // and three rows the result is checked, unchecked, unchecked.
        const bool on = size_t(i) < checks.size() ? checks[size_t(i)] : i == 0;
        cmbTopicIncludedInBuild->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// Shows the default properties for new topics. It saves and restores FLoading instead of switching
// it off at the end, so it works on its own and also inside LoadProjectOptions.
void TfrmProjectOptions::LoadDefaultTopicProperties() {
    if (!FStore->IsOpen()) return;
    const bool loading = FLoading;
    FLoading = true;
    const TFxnDefaultTopicProperties& d = FLogic.Defaults();
    FillStatusList();
    FillBuildTagList();
    // While loading, ClickIcon only selects the icon and writes nothing.
    ClickIcon(d.Icon);
    cmbTopicKind->setCurrentIndex(d.Kind);
    edTopicFileOrUrl->setText(d.FileOrUrl);
    cmbTopicHeader->setCurrentIndex(d.Header);
    edTopicHeaderText->setText(d.HeaderText);
    cmbTopicFooter->setCurrentIndex(d.Footer);
    edTopicFooterText->setText(d.FooterText);
    if (const int status = cmbTopicStatus->findData(d.Status); status >= 0)
        cmbTopicStatus->setCurrentIndex(status);
    cmbTopicVisibility->setCurrentIndex(d.Visibility);
    // A list that already stood at the loaded position emitted no signal, so the rows are brought
    // up to date once more here.
    updateKindItems();
    FLoading = loading;
}

// Shows the extra text rows only for the choices that need them, and hides each label with its
// field. It reads the lists and not the logic, so it is right even before a choice has been
// stored.
void TfrmProjectOptions::updateKindItems() {
    using L = ProjectOptionsLogic;
    const int kind = cmbTopicKind->currentIndex();
    lblTopicFileOrUrl->setText(FxnTr(L::FileOrUrlLabel(kind)));
    lblTopicFileOrUrl->setVisible(L::ShowsFileOrUrl(kind));
    edTopicFileOrUrl->setVisible(L::ShowsFileOrUrl(kind));
    const bool header = L::ShowsCustomText(cmbTopicHeader->currentIndex());
    lblTopicHeaderText->setVisible(header);
    edTopicHeaderText->setVisible(header);
    const bool footer = L::ShowsCustomText(cmbTopicFooter->currentIndex());
    lblTopicFooterText->setVisible(footer);
    edTopicFooterText->setVisible(footer);
}

// The logic decides which boxes change for a click on this row. The checks are shown again even
// when that failed, so the list never keeps a state the logic doesn't have.
void TfrmProjectOptions::ClickBuildTag(int anIndex) {
    if (FLoading) return;
    guarded("TfrmProjectOptions.DefaultTopicPropertyChange",
            [&] { FLogic.ClickBuildEntry(anIndex); });
    showBuildChecks();
}

// Starts at row 1, because row 0 is no tag. If only "all builds" is checked, the result is empty.
QStringList TfrmProjectOptions::CheckedBuildTags() const {
    QStringList out;
    for (int i = 1; i < cmbTopicIncludedInBuild->count(); ++i)
        if (cmbTopicIncludedInBuild->item(i)->checkState() == Qt::Checked)
            out << cmbTopicIncludedInBuild->item(i)->text();
    return out;
}

// Selects the icon carrying this number, -1 for the default one, and stores it unless a project is
// being loaded. A number that no item carries leaves the selection as it was.
void TfrmProjectOptions::ClickIcon(int anIconIndex) {
    for (int i = 0; i < galTopicIcon->count(); ++i)
        if (galTopicIcon->item(i)->data(Qt::UserRole).toInt() == anIconIndex) {
            const QSignalBlocker block(galTopicIcon);
            galTopicIcon->setCurrentRow(i);
        }
    if (FLoading) return;
    guarded("TfrmProjectOptions.DefaultTopicPropertyChange",
            [&] { FLogic.SetDefaultIcon(anIconIndex); });
}

// No selection and the default icon both answer -1.
int TfrmProjectOptions::CheckedIcon() const {
    QListWidgetItem* item = galTopicIcon->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// Setting the text from code doesn't emit editingFinished, so writing the stored title back can't
// start the handler again.
void TfrmProjectOptions::projectTitleValidate() {
    if (FLoading) return;
    guarded("TfrmProjectOptions.edProjectTitlePropertiesValidate", [&] {
        if (!FStore->IsOpen()) return;
        // The title as stored, which may differ from what was typed.
        edProjectTitle->setText(FLogic.SetTitle(edProjectTitle->text()));
    });
}

// The link shows as long as the chosen language has no active dictionary in the project. It also
// shows without a project or a chosen language, but updateDictionaryClick does nothing then.
void TfrmProjectOptions::updateDictionaryLink() {
    IFxnDictionaries* dictionaries = FStore->IsOpen() ? FStore->Dictionaries() : nullptr;
    bool active = false;
    if (dictionaries && cbProjectLanguage->currentIndex() >= 0) {
        const std::uint32_t lcid = cbProjectLanguage->currentData().toUInt();
        for (const TFxnDictionaryInfo& d : dictionaries->GetActiveDictionariesList())
            active = active || d.localeid == lcid;
    }
    lblUpdateDictionary->setVisible(!active);
}

// Looks the dictionary up afresh at the click and takes one of three ways: not installed, offer
// the search page; installed but inactive, offer to activate it; already active, do nothing.
void TfrmProjectOptions::updateDictionaryClick() {
    if (!FStore->IsOpen() || cbProjectLanguage->currentIndex() < 0) return;
    IFxnDictionaries* dictionaries = FStore->Dictionaries();
    const std::uint32_t lcid = cbProjectLanguage->currentData().toUInt();
    bool installed = false, active = false;
    if (dictionaries)
        for (const TFxnDictionaryInfo& d : dictionaries->GetDictionariesList())
            if (d.localeid == lcid) {
                installed = true;
                active = d.active;
            }
    if (!installed) {
        if (notification().NotifyUser(
                FxnTr("The corresponding dictionary is not installed on this system. Would you "
                      "like to download it now ?"),
                TMsgDlgType::mtInformation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, 0) == mrYes)
            container::ServiceLocator::global().resolve<IFxnCliServiceUtils>().OpenWebBrowser(
                QLatin1String(kDictionarySearchPage));
        // Past this point a dictionary was found, so the dictionaries pointer can't be null when
        // it is used below.
        return;
    }
    if (active) return;
    if (notification().NotifyUser(
            FxnTr("The corresponding dictionary is not currently active for this project. Would "
                  "you like to activate it now ?"),
            TMsgDlgType::mtInformation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, 0) == mrYes) {
        dictionaries->EnableDictionary(lcid, true);
        // The dictionary has just been enabled, so the link is hidden directly without another
        // look through the lists.
        lblUpdateDictionary->setVisible(false);
    }
}

// The change covers all topics and can't be undone, so anything but a clear Yes leaves the help
// IDs as they are.
void TfrmProjectOptions::synchronizeNowClick() {
    if (!FStore->IsOpen()) return;
    if (notification().NotifyUser(
            FxnTr("The help IDs from all topics will be synchronized with their caption. This "
                  "action can't be undone. Proceed with help IDs synchronization ?"),
            TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, 0) != mrYes)
        return;
    FStore->SynchronizeAllHelpIds();
}

// Takes up a title that was changed elsewhere. Only the title is read again, so the other fields
// keep what the author has typed but not yet stored. FLoading is on during the update and then
// returns to its earlier value.
bool TfrmProjectOptions::event(QEvent* e) {
    if (e->type() == TFxnBroadcastEvent::EventType()) {
        const auto* b = static_cast<TFxnBroadcastEvent*>(e);
        if (b->Msg == CM_ProjectTitleChanged) {
            try {
                if (FStore->IsOpen()) {
                    const bool loading = FLoading;
                    FLoading = true;
                    FLogic.ReloadTitle();
                    edProjectTitle->setText(FLogic.Value(TFxnProjectField::Title));
                    FLoading = loading;
                }
            } catch (const std::exception& ex) {
                FSvcDebugLogging->LogException(
                    ex, QStringLiteral("TfrmProjectOptions.CMsg_Field_ProjectTitle_Changed"));
            }
        }
        // Broadcasts with another message end here as well; the base class gets only the other
        // kinds of events.
        return true;
    }
    return TfrmBase::event(e);
}

}  // namespace fxn
