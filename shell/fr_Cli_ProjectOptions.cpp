// The project options frame.
#include "shell/fr_Cli_ProjectOptions.h"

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
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsEx.h"
#include "platform/container/Container.h"
#include "shell/u_Cli_ImageLists.h"

namespace fxn {

namespace {

// Where the dictionaries of the office suite's extension site are listed.
const char kDictionarySearchPage[] = "https://extensions.libreoffice.org/?Tags%5B%5D=50";

// Custom icons have the indexes 0 to 41. The default icon is -1, both in the gallery's item data
// and in the stored "TDP_Icon".
constexpr int kCustomIconCount = 42;

// Not editable, so a value can come only from the entries; index -1 shows an empty box.
QComboBox* fixedList(QWidget* aParent, const char* aName) {
    auto* box = new QComboBox(aParent);
    box->setObjectName(QLatin1String(aName));
    box->setEditable(false);
    box->setMaxVisibleItems(12);
    return box;
}

// Selects the entry carrying a value, or none.
void selectByData(QComboBox* aBox, const QVariant& aValue) {
    // findData gives -1 for a value without an entry, and setting index -1 clears the selection
    // rather than leaving the previous one.
    aBox->setCurrentIndex(aBox->findData(aValue));
}

IFxnCliServiceUserNotification& notification() {
    return container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>();
}

}  // namespace

// Runs the body of a signal handler; aName labels the log entry. The template is defined in this
// source file, so it can be used only here. The user sees the message even when no logger is set.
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

// Builds the three pages first and connects most handlers after that, so filling the fixed lists
// here triggers none of them. The lists of languages, charsets and icons come from SetupFields,
// those of topics, statuses and tags when a project is loaded.
TfrmProjectOptions::TfrmProjectOptions(QWidget* AOwner) : TfrmBase(AOwner) {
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
    // Makes one text row bound to a getter and setter pair of TFxnProjects. The handler copies the
    // edit and both method pointers, because the parameters are gone when it runs.
    auto field = [&](const char* aName, const QString& aLabel,
                     void (TFxnProjects::*aSetter)(const QString&),
                     QString (TFxnProjects::*aGetter)()) {
        auto* edit = new QLineEdit(project);
        edit->setObjectName(QLatin1String(aName));
        projectForm->addRow(aLabel, edit);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, aSetter, aGetter] {
            if (FLoading) return;
            guarded("TfrmProjectOptions.ProjectFieldChange", [&] {
                // editingFinished also arrives when the focus merely leaves the field. Comparing
                // with the stored value first keeps such a visit from writing to the project.
                if (TmodDataConnection* c = OpenProjectConnection())
                    if ((c->Projects().*aGetter)() != edit->text())
                        (c->Projects().*aSetter)(edit->text());
            });
        });
        return edit;
    };
    edProjectAuthor = field("edProjectAuthor", FxnTr("Author :"), &TFxnProjects::SetProjectAuthor,
                            &TFxnProjects::GetProjectAuthor);
    edProjectVersion = field("edProjectVersion", FxnTr("Version :"),
                             &TFxnProjects::SetProjectVersion, &TFxnProjects::GetProjectVersion);
    edProjectCopyright =
        field("edProjectCopyright", FxnTr("Copyright :"), &TFxnProjects::SetProjectCopyright,
              &TFxnProjects::GetProjectCopyright);
    edProjectSummary = field("edProjectSummary", FxnTr("Summary :"),
                             &TFxnProjects::SetProjectSummary, &TFxnProjects::GetProjectSummary);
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
    // The row below holds a layout, not a single widget, so the form cannot link its label to the
    // box; the name is given by hand.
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
    // The date and time format dialog comes with its own commands.
    lblDateTimeFormatCustomize->setEnabled(false);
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
    // For these lists the position of an entry is the stored value: the position handler writes
    // the index itself. Reordering entries or inserting one in the middle would change the meaning
    // of values already saved in projects.
    auto list = [&](const char* aName, const QStringList& anItems) {
        QComboBox* box = fixedList(defaults, aName);
        box->addItems(anItems);
        return box;
    };
    cmbTopicKind =
        list("cmbTopicKind", {FxnTr("Normal topic"), FxnTr("Empty topic"),
                              FxnTr("Show external URL"), FxnTr("Include external file")});
    defaultsForm->addRow(FxnTr("Kind :"), cmbTopicKind);
    // The label is kept in a member because updateKindItems switches its text between "URL :" and
    // "File :" and hides it together with the edit.
    lblTopicFileOrUrl = new QLabel(FxnTr("URL :"), defaults);
    edTopicFileOrUrl = new QLineEdit(defaults);
    edTopicFileOrUrl->setObjectName(QStringLiteral("edTopicFileOrUrl"));
    defaultsForm->addRow(lblTopicFileOrUrl, edTopicFileOrUrl);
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
    // A list with check boxes in spite of its prefix. Row 0 is "All Builds", the build tags follow
    // from row 1; ClickBuildTag and CheckedBuildTags rely on this.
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
    // Static movement prevents the icons from being dragged out of place; Adjust arranges them
    // anew when the width changes.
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
    // With no topic selected, currentData yields an empty id. Nothing is written then, so clearing
    // the selection does not erase the project's default topic.
    connect(cmbProjectDefaultTopic, &QComboBox::currentIndexChanged, this, [this] {
        if (FLoading) return;
        guarded("TfrmProjectOptions.cmbProjectDefaultTopicPropertiesChange", [&] {
            const QString id = cmbProjectDefaultTopic->currentData().toString();
            if (TmodDataConnection* c = OpenProjectConnection(); c && !id.isEmpty())
                c->Projects().SetProjectDefaultTopic(id);
        });
    });
    // QPlainTextEdit has no editingFinished signal, so the comment is stored at each change of the
    // text. FLoading stops LoadProjectOptions from writing back the text it has just read.
    connect(edProjectComment, &QPlainTextEdit::textChanged, this, [this] {
        if (FLoading) return;
        guarded("TfrmProjectOptions.ProjectFieldChange", [&] {
            if (TmodDataConnection* c = OpenProjectConnection())
                c->Projects().SetProjectComment(edProjectComment->toPlainText());
        });
    });
    // Index -1 means no language is chosen and there is nothing to store. The link is refreshed
    // after the write because its visibility depends on the chosen language.
    connect(cbProjectLanguage, &QComboBox::currentIndexChanged, this, [this] {
        if (FLoading || cbProjectLanguage->currentIndex() < 0) return;
        guarded("TfrmProjectOptions.cbProjectLanguagePropertiesChange", [&] {
            if (TmodDataConnection* c = OpenProjectConnection())
                c->Projects().SetProjectLanguage(cbProjectLanguage->currentData().toInt());
            updateDictionaryLink();
        });
    });
    connect(cbProjectLanguageCharset, &QComboBox::currentIndexChanged, this, [this] {
        if (FLoading || cbProjectLanguageCharset->currentIndex() < 0) return;
        guarded("TfrmProjectOptions.cbProjectLanguageCharsetPropertiesChange", [&] {
            if (TmodDataConnection* c = OpenProjectConnection())
                c->Projects().SetProjectCharset(cbProjectLanguageCharset->currentData().toInt());
        });
    });
    connect(lblUpdateDictionary, &QLabel::linkActivated, this, [this] {
        guarded("TfrmProjectOptions.lblUpdateDictionaryCaptionClick",
                [&] { updateDictionaryClick(); });
    });
    connect(lblHelpIdSynchronizeNow, &QLabel::linkActivated, this, [this] {
        guarded("TfrmProjectOptions.lblHelpIdSynchronizeNowCaptionClick",
                [&] { synchronizeNowClick(); });
    });
    // The FLoading test separates a user's click from the setChecked call in LoadProjectOptions,
    // which sends the same signal.
    connect(cbProjectHelpIdSynchronize, &QCheckBox::toggled, this, [this](bool aOn) {
        if (FLoading) return;
        guarded("TfrmProjectOptions.cbProjectHelpIdSynchronizeClick",
                [&] { writeBool("SynchronizeHelpId", aOn); });
    });
    connect(cbProjectCompressIncludedPictures, &QCheckBox::toggled, this, [this](bool aOn) {
        if (FLoading) return;
        guarded("TfrmProjectOptions.cbProjectCompressIncludedPicturesClick",
                [&] { writeBool("CompressIncludedPics", aOn); });
    });
    // Binds a list whose index is stored as it stands. The key is a string literal, so the handler
    // may keep the bare pointer.
    auto position = [this](QComboBox* aBox, const char* aKey) {
        connect(aBox, &QComboBox::currentIndexChanged, this, [this, aBox, aKey] {
            // Comes before the FLoading test on purpose: the dependent fields must follow the
            // index during loading too, while only a user's change is written.
            updateKindItems();
            if (FLoading || aBox->currentIndex() < 0) return;
            guarded("TfrmProjectOptions.DefaultTopicPropertyChange",
                    [&] { writeMeta(aKey, aBox->currentIndex()); });
        });
    };
    position(cmbTopicKind, "TDP_Kind");
    position(cmbTopicHeader, "TDP_Header");
    position(cmbTopicFooter, "TDP_Footer");
    position(cmbTopicVisibility, "TDP_Visibility");
    // The counterpart of position for free text, stored when editing ends instead of at each
    // keystroke. The keys are string literals here as well.
    auto text = [this](QLineEdit* anEdit, const char* aKey) {
        connect(anEdit, &QLineEdit::editingFinished, this, [this, anEdit, aKey] {
            if (FLoading) return;
            guarded("TfrmProjectOptions.DefaultTopicPropertyChange",
                    [&] { writeMeta(aKey, anEdit->text()); });
        });
    };
    text(edTopicFileOrUrl, "TDP_FileOrUrl");
    text(edTopicHeaderText, "TDP_HeaderText");
    text(edTopicFooterText, "TDP_FooterText");
    // Unlike the fixed lists, a status is stored by its id, since the entries come from the
    // project and their positions can change.
    connect(cmbTopicStatus, &QComboBox::currentIndexChanged, this, [this] {
        if (FLoading || cmbTopicStatus->currentIndex() < 0) return;
        guarded("TfrmProjectOptions.DefaultTopicPropertyChange",
                [&] { writeMeta("TDP_Status", cmbTopicStatus->currentData().toString()); });
    });
    // A click on a check box goes through the rule before the state changes.
    connect(cmbTopicIncludedInBuild, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* anItem) {
                // Filling the list and setting its check marks also send itemChanged; those calls
                // end here.
                if (FLoading) return;
                const int row = cmbTopicIncludedInBuild->row(anItem);
                // Undo Qt's own toggle, then apply the rule to the click.
                {
                    // Qt has already flipped the box when this signal arrives. It is flipped back
                    // silently, so that ClickBuildTag reads the state before the click; otherwise
                    // a tag would be toggled twice and end up unchanged. A signal sent here would
                    // lead straight back into this handler.
                    const QSignalBlocker block(cmbTopicIncludedInBuild);
                    anItem->setCheckState(anItem->checkState() == Qt::Checked ? Qt::Unchecked
                                                                              : Qt::Checked);
                }
                ClickBuildTag(row);
            });
    // itemClicked is sent for mouse clicks and not for setCurrentRow, so the selection made in
    // ClickIcon does not come back here.
    connect(galTopicIcon, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* anItem) { ClickIcon(anItem->data(Qt::UserRole).toInt()); });
}

QString TfrmProjectOptions::GetCaption() {
    return FxnTr("Project options");
}

// Empty when there is no open project connection.
QString TfrmProjectOptions::projectId() const {
    TmodDataConnection* c = OpenProjectConnection();
    return c ? c->Projects().GetProjectId() : QString();
}

// This function, its text overload and writeBool fetch the connection anew for each write, so no
// handler holds on to one from a project closed in the meantime. Without a connection the value is
// dropped silently.
void TfrmProjectOptions::writeMeta(const char* aKey, int aValue) {
    if (TmodDataConnection* c = OpenProjectConnection())
        c->ProjectsMeta().SetItemMetaIntValue(projectId(), QLatin1String(aKey), aValue);
}

void TfrmProjectOptions::writeBool(const char* aKey, bool aValue) {
    if (TmodDataConnection* c = OpenProjectConnection())
        c->ProjectsMeta().SetItemMetaBoolValue(projectId(), QLatin1String(aKey), aValue);
}

void TfrmProjectOptions::writeMeta(const char* aKey, const QString& aValue) {
    if (TmodDataConnection* c = OpenProjectConnection())
        c->ProjectsMeta().SetItemMetaStringValue(projectId(), QLatin1String(aKey), aValue);
}

// SetupFields has to run before project values are loaded: LoadProjectOptions can only select a
// language, charset or icon that already has an entry.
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

void TfrmProjectOptions::SetupFields() {
    try {
        // Adding the first entry to an empty combo box makes it current. Without the blockers that
        // change would reach the handlers and store the first language and charset in the open
        // project, as FLoading is not set here.
        const QSignalBlocker languages(cbProjectLanguage), charsets(cbProjectLanguageCharset);
        cbProjectLanguage->clear();
        std::vector<TFxnLanguageListItem> items = container::ServiceLocator::global()
                                                      .resolve<IFxnCliServiceLocalization>()
                                                      .GetLanguageList();
        // Sorted by name in the user's locale, so an entry's position says nothing about its
        // language. The lcid travels as item data, and selecting and saving go by that.
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            return QString::localeAwareCompare(a.name, b.name) < 0;
        });
        for (const TFxnLanguageListItem& item : items)
            cbProjectLanguage->addItem(item.name, int(item.lcid));
        cbProjectLanguageCharset->clear();
        // The descriptions are translated before sorting, so that the order is right in the
        // language of the user interface and not in that of the source texts.
        std::vector<std::pair<QString, int>> charsetRows;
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
            // Clicks and selection go by this number, not by the row. For screen readers the count
            // starts at 1: index 0 is read as "Custom icon 1", index 41 as "Custom icon 42".
            item->setData(Qt::UserRole, i);
            item->setToolTip(FxnTr("Custom icon"));
            item->setData(Qt::AccessibleTextRole,
                          QStringLiteral("%1 %2").arg(item->toolTip()).arg(i + 1));
        }
        // Carries -1 and comes last, in row 42. ClickIcon finds it by this value, like any custom
        // icon.
        auto* standard = new QListWidgetItem(FxnTr("Default"), galTopicIcon);
        standard->setData(Qt::UserRole, -1);
        standard->setToolTip(FxnTr("Default icon"));
    } catch (const std::exception& e) {
        LogAndRethrow(e, QStringLiteral("TfrmProjectOptions.SetupFields"));
    }
}

// Rebuilds the topic list first and then loads the values, because the default topic can be
// selected only among entries that exist. Without a connection the fields keep what they show.
void TfrmProjectOptions::UpdateContent() {
    try {
        TfrmBase::UpdateContent();
        TmodDataConnection* c = OpenProjectConnection();
        if (!c) return;
        // Lives until the function returns, so it covers both the topic list and the loading of
        // the values.
        TFxnDataControlsLock lock;
        {
            // FLoading is set only later, in LoadProjectOptions. Without this blocker the first
            // topic added would become current and be saved as the project's default topic.
            const QSignalBlocker block(cmbProjectDefaultTopic);
            cmbProjectDefaultTopic->clear();
            std::vector<std::pair<QString, QString>> topics;
            for (const auto& t : c->Topics().GetTopicList(false))
                topics.emplace_back(t.Caption, t.Id);
            // A stable sort leaves topics with equal captions in the order GetTopicList gave them.
            std::stable_sort(topics.begin(), topics.end(), [](const auto& a, const auto& b) {
                return QString::localeAwareCompare(a.first, b.first) < 0;
            });
            for (const auto& [caption, id] : topics) cmbProjectDefaultTopic->addItem(caption, id);
        }
        LoadProjectOptions();
    } catch (const std::exception& e) {
        LogAndRethrow(e, QStringLiteral("TfrmProjectOptions.UpdateContent"));
    }
}

// Reads the project's values into the controls. FLoading is on throughout, so the change signals
// set off by the setters write nothing back.
void TfrmProjectOptions::LoadProjectOptions() {
    try {
        TmodDataConnection* c = OpenProjectConnection();
        if (!c) return;
        FLoading = true;
        TFxnProjects& p = c->Projects();
        edProjectTitle->setText(p.GetProjectTitle());
        // Selects on an exact match and otherwise clears the box, which removes the choice left
        // from an earlier load. The loop below then catches ids that differ in case: a stored
        // "ab1" finds no entry here but matches "AB1" there.
        selectByData(cmbProjectDefaultTopic, p.GetProjectDefaultTopic());
        {
            // The default topic is matched by id without regard to case.
            const QString id = p.GetProjectDefaultTopic();
            // An empty id skips the loop, leaving no topic selected.
            for (int i = 0; i < cmbProjectDefaultTopic->count() && !id.isEmpty(); ++i)
                if (cmbProjectDefaultTopic->itemData(i).toString().compare(
                        id, Qt::CaseInsensitive) == 0)
                    cmbProjectDefaultTopic->setCurrentIndex(i);
        }
        edProjectAuthor->setText(p.GetProjectAuthor());
        edProjectVersion->setText(p.GetProjectVersion());
        edProjectCopyright->setText(p.GetProjectCopyright());
        edProjectSummary->setText(p.GetProjectSummary());
        edProjectComment->setPlainText(p.GetProjectComment());
        selectByData(cbProjectLanguage, p.GetProjectLanguage());
        selectByData(cbProjectLanguageCharset, p.GetProjectCharset());
        // Called directly, because the language handler returns early while FLoading is set and
        // does not refresh the link.
        updateDictionaryLink();
        LoadDefaultTopicProperties();
        TFxnProjectsMeta& meta = c->ProjectsMeta();
        // Both check boxes count as on when the project has no stored value; true is the default
        // passed to the read.
        cbProjectHelpIdSynchronize->setChecked(
            meta.GetItemMetaBoolValue(projectId(), QStringLiteral("SynchronizeHelpId"), true));
        cbProjectCompressIncludedPictures->setChecked(
            meta.GetItemMetaBoolValue(projectId(), QStringLiteral("CompressIncludedPics"), true));
        FLoading = false;
    } catch (const std::exception& e) {
        // Reset on failure as well. If it stayed set, the handlers would take each later edit for
        // loading and stop saving.
        FLoading = false;
        LogAndRethrow(e, QStringLiteral("TfrmProjectOptions.LoadProjectOptions"));
    }
}

// Selects the first status as a fallback; LoadDefaultTopicProperties changes that only when the
// stored id is found. The list stays empty without a connection.
void TfrmProjectOptions::FillStatusList() {
    cmbTopicStatus->clear();
    if (TmodDataConnection* c = OpenProjectConnection())
        for (const TFxnStatusInfo& s : c->Status().GetStatusList())
            cmbTopicStatus->addItem(s.Caption, s.Id);
    if (cmbTopicStatus->count() > 0) cmbTopicStatus->setCurrentIndex(0);
}

// Rebuilds the rows with "All Builds" checked and the tags unchecked, the state of a project that
// restricts nothing. The check marks send itemChanged, so the caller has FLoading set.
void TfrmProjectOptions::FillBuildTagList() {
    cmbTopicIncludedInBuild->setUpdatesEnabled(false);
    cmbTopicIncludedInBuild->clear();
    QStringList entries{FxnTr("All Builds")};
    if (TmodDataConnection* c = OpenProjectConnection()) entries += c->Tags().GetTagListAll();
    for (const QString& entry : entries) {
        auto* item = new QListWidgetItem(entry, cmbTopicIncludedInBuild);
        // The rows are not selectable: the check mark is the only state a row has.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Row 0 exists even without a connection or tags, because the entries start with "All Builds".
    cmbTopicIncludedInBuild->item(0)->setCheckState(Qt::Checked);
    cmbTopicIncludedInBuild->setUpdatesEnabled(true);
}

// Loads the default properties for new topics from the project's metadata. The status and tag
// lists are rebuilt first, since the stored values are then looked up in them.
void TfrmProjectOptions::LoadDefaultTopicProperties() {
    TmodDataConnection* c = OpenProjectConnection();
    if (!c) return;
    // The earlier value is put back at the end instead of false. LoadProjectOptions calls this in
    // the middle of its own loading and sets two check boxes afterwards; with the flag cleared,
    // those would be written back.
    const bool loading = FLoading;
    FLoading = true;
    TFxnProjectsMeta& meta = c->ProjectsMeta();
    const QString project = projectId();
    auto intOf = [&](const char* aKey, int aDefault) {
        return meta.GetItemMetaIntValue(project, QLatin1String(aKey), aDefault);
    };
    auto textOf = [&](const char* aKey) {
        return meta.GetItemMetaStringValue(project, QLatin1String(aKey), QString());
    };
    FillStatusList();
    FillBuildTagList();
    const int icon = intOf("TDP_Icon", -1);
    // A number outside 0 to 41, say 50, turns into -1 and shows "Default". As FLoading is set,
    // ClickIcon only moves the selection and stores nothing.
    ClickIcon(icon >= 0 && icon < kCustomIconCount ? icon : -1);
    // A stored index out of range moves to the nearest valid one: with four kinds, 9 becomes 3 and
    // -2 becomes 0. Header, footer and visibility are treated alike, with 2 as their highest
    // index.
    cmbTopicKind->setCurrentIndex(std::clamp(intOf("TDP_Kind", 0), 0, cmbTopicKind->count() - 1));
    edTopicFileOrUrl->setText(textOf("TDP_FileOrUrl"));
    cmbTopicHeader->setCurrentIndex(std::clamp(intOf("TDP_Header", 0), 0, 2));
    edTopicHeaderText->setText(textOf("TDP_HeaderText"));
    cmbTopicFooter->setCurrentIndex(std::clamp(intOf("TDP_Footer", 0), 0, 2));
    edTopicFooterText->setText(textOf("TDP_FooterText"));
    // An unknown or empty id leaves the first status selected, as set by FillStatusList.
    const int status = cmbTopicStatus->findData(textOf("TDP_Status"));
    if (status >= 0) cmbTopicStatus->setCurrentIndex(status);
    const QStringList tags =
        meta.GetItemMetaListValue(project, QStringLiteral("TDP_IncludedInBuilds")).Items;
    // Row 0 is derived from the tags and not stored: it is checked exactly when no tag is. A
    // stored name that no longer belongs to a tag of the project matches no row and does not
    // count.
    bool any = false;
    for (int i = 1; i < cmbTopicIncludedInBuild->count(); ++i) {
        QListWidgetItem* item = cmbTopicIncludedInBuild->item(i);
        const bool on = tags.contains(item->text());
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        any = any || on;
    }
    cmbTopicIncludedInBuild->item(0)->setCheckState(any ? Qt::Unchecked : Qt::Checked);
    cmbTopicVisibility->setCurrentIndex(std::clamp(intOf("TDP_Visibility", 0), 0, 2));
    // Setting an index that is already current sends no signal, so the position handlers may not
    // have run; the dependent fields are brought in line here.
    updateKindItems();
    FLoading = loading;
}

// Kinds 2 (external URL) and 3 (external file) share one edit, with the label telling which is
// meant; the other kinds hide it. The custom text of header and footer appears only with their
// index 2, "Display custom text".
void TfrmProjectOptions::updateKindItems() {
    const int kind = cmbTopicKind->currentIndex();
    lblTopicFileOrUrl->setText(kind == 3 ? FxnTr("File :") : FxnTr("URL :"));
    lblTopicFileOrUrl->setVisible(kind == 2 || kind == 3);
    edTopicFileOrUrl->setVisible(kind == 2 || kind == 3);
    lblTopicHeaderText->setVisible(cmbTopicHeader->currentIndex() == 2);
    edTopicHeaderText->setVisible(cmbTopicHeader->currentIndex() == 2);
    lblTopicFooterText->setVisible(cmbTopicFooter->currentIndex() == 2);
    edTopicFooterText->setVisible(cmbTopicFooter->currentIndex() == 2);
}

// The rule of the build list, worked out on plain values without touching a control. "All Builds"
// in entry 0 and the tags exclude each other, and something is always checked. From {true, false,
// false}, a click on 2 gives {false, false, true}; a second click on 2 takes away the last tag and
// gives {true, false, false} again.
std::vector<bool> TfrmProjectOptions::BuildTagsAfterClick(std::vector<bool> aChecked,
                                                          int aClicked) {
    // An index outside the list, such as -1, changes nothing. This also covers an empty list, so
    // entry 0 exists below.
    if (aClicked < 0 || aClicked >= int(aChecked.size())) return aChecked;
    if (aClicked == 0) {
        // "All Builds" cannot be unchecked; checking it unchecks every tag.
        if (aChecked[0]) return aChecked;
        std::fill(aChecked.begin(), aChecked.end(), false);
        aChecked[0] = true;
        return aChecked;
    }
    aChecked[size_t(aClicked)] = !aChecked[size_t(aClicked)];
    // The search starts after entry 0. aClicked is at least 1 here and within the list, so there
    // is at least one tag to look at.
    const bool anyTag = std::find(aChecked.begin() + 1, aChecked.end(), true) != aChecked.end();
    aChecked[0] = !anyTag;
    return aChecked;
}

// Takes the check marks as they were before the click, applies BuildTagsAfterClick and shows the
// result. The caller must therefore not have toggled the row itself; the itemChanged handler
// undoes Qt's toggle for this reason.
void TfrmProjectOptions::ClickBuildTag(int anIndex) {
    std::vector<bool> checked;
    for (int i = 0; i < cmbTopicIncludedInBuild->count(); ++i)
        checked.push_back(cmbTopicIncludedInBuild->item(i)->checkState() == Qt::Checked);
    checked = BuildTagsAfterClick(checked, anIndex);
    {
        // Without the blocker each changed check mark would send itemChanged, whose handler calls
        // this function again.
        const QSignalBlocker block(cmbTopicIncludedInBuild);
        for (int i = 0; i < int(checked.size()); ++i)
            cmbTopicIncludedInBuild->item(i)->setCheckState(checked[size_t(i)] ? Qt::Checked
                                                                               : Qt::Unchecked);
    }
    if (FLoading) return;
    guarded("TfrmProjectOptions.DefaultTopicPropertyChange", [&] {
        TmodDataConnection* c = OpenProjectConnection();
        if (!c) return;
        // The whole list is written each time, not just the clicked tag. With "All Builds" checked
        // it is empty, and LoadDefaultTopicProperties turns an empty list back into that check
        // mark.
        TFxnStringList tags(CheckedBuildTags());
        c->ProjectsMeta().SetItemMetaListValue(projectId(), QStringLiteral("TDP_IncludedInBuilds"),
                                               &tags);
    });
}

// Starts at row 1, so "All Builds" is not returned as if it were a tag; an empty list stands for
// it.
QStringList TfrmProjectOptions::CheckedBuildTags() const {
    QStringList out;
    for (int i = 1; i < cmbTopicIncludedInBuild->count(); ++i)
        if (cmbTopicIncludedInBuild->item(i)->checkState() == Qt::Checked)
            out << cmbTopicIncludedInBuild->item(i)->text();
    return out;
}

// Used for a user's click and for loading alike. It selects the item that carries the index and
// stores the value only when FLoading is off.
void TfrmProjectOptions::ClickIcon(int anIconIndex) {
    for (int i = 0; i < galTopicIcon->count(); ++i)
        if (galTopicIcon->item(i)->data(Qt::UserRole).toInt() == anIconIndex) {
            const QSignalBlocker block(galTopicIcon);
            galTopicIcon->setCurrentRow(i);
        }
    // During loading the value has just been read from the project, so it is not written back.
    if (FLoading) return;
    guarded("TfrmProjectOptions.DefaultTopicPropertyChange", [&] {
        writeMeta("TDP_Icon",
                  anIconIndex >= 0 && anIconIndex < kCustomIconCount ? anIconIndex : -1);
    });
}

// Gives -1 for the "Default" item and also when no item is current, so callers cannot tell the two
// apart and get the default icon in both cases.
int TfrmProjectOptions::CheckedIcon() const {
    QListWidgetItem* item = galTopicIcon->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// Stores a changed title and then shows what the project holds. Setting the text from code does
// not send editingFinished, so this does not call itself again.
void TfrmProjectOptions::projectTitleValidate() {
    if (FLoading) return;
    guarded("TfrmProjectOptions.edProjectTitlePropertiesValidate", [&] {
        TmodDataConnection* c = OpenProjectConnection();
        if (!c) return;
        if (edProjectTitle->text() != c->Projects().GetProjectTitle())
            c->Projects().SetProjectTitle(edProjectTitle->text());
        // The title as stored, which may differ from what was typed.
        edProjectTitle->setText(c->Projects().GetProjectTitle());
    });
}

// Offers the link unless a dictionary for the chosen language is active. Without a project, a
// dictionary service or a chosen language no active one is found, so the link shows in those cases
// too.
void TfrmProjectOptions::updateDictionaryLink() {
    TmodDataConnection* c = OpenProjectConnection();
    IFxnDictionaries* dictionaries = c ? c->Dictionaries() : nullptr;
    bool active = false;
    if (dictionaries && cbProjectLanguage->currentIndex() >= 0) {
        const std::uint32_t lcid = cbProjectLanguage->currentData().toUInt();
        for (const TFxnDictionaryInfo& d : dictionaries->GetActiveDictionariesList())
            active = active || d.localeid == lcid;
    }
    lblUpdateDictionary->setVisible(!active);
}

// Decides between three cases for the chosen language: no dictionary installed, which offers the
// download page; installed but not active, which offers to activate it; and already active, which
// needs nothing.
void TfrmProjectOptions::updateDictionaryClick() {
    TmodDataConnection* c = OpenProjectConnection();
    if (!c || cbProjectLanguage->currentIndex() < 0) return;
    IFxnDictionaries* dictionaries = c->Dictionaries();
    const std::uint32_t lcid = cbProjectLanguage->currentData().toUInt();
    bool installed = false, active = false;
    if (dictionaries)
        for (const TFxnDictionaryInfo& d : dictionaries->GetDictionariesList())
            if (d.localeid == lcid) {
                installed = true;
                active = d.active;
            }
    // A missing dictionary service leaves installed false and is handled here as well. Because
    // this branch returns in any case, dictionaries cannot be null further down.
    if (!installed) {
        if (notification().NotifyUser(
                FxnTr("The corresponding dictionary is not installed on this system. Would you "
                      "like to download it now ?"),
                TMsgDlgType::mtInformation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, 0) == mrYes)
            container::ServiceLocator::global().resolve<IFxnCliServiceUtils>().OpenWebBrowser(
                QLatin1String(kDictionarySearchPage));
        return;
    }
    if (active) return;
    if (notification().NotifyUser(
            FxnTr("The corresponding dictionary is not currently active for this project. Would "
                  "you like to activate it now ?"),
            TMsgDlgType::mtInformation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, 0) == mrYes) {
        // The link is hidden directly after activation, as nothing else here calls
        // updateDictionaryLink at this point.
        dictionaries->EnableDictionary(lcid, true);
        lblUpdateDictionary->setVisible(false);
    }
}

// Any answer but Yes, including closing the question, leaves the help IDs alone. The connection is
// checked first, so the question does not appear without a project.
void TfrmProjectOptions::synchronizeNowClick() {
    TmodDataConnection* c = OpenProjectConnection();
    if (!c) return;
    if (notification().NotifyUser(
            FxnTr("The help IDs from all topics will be synchronized with their caption. This "
                  "action can't be undone. Proceed with help IDs synchronization ?"),
            TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, 0) != mrYes)
        return;
    // Taken only after the question is answered, so it is not held while the message is open; it
    // is released when the function returns.
    TFxnDataControlsLock lock;
    c->TopicsEx().SynchronizeAllHelpIds();
}

// Picks up a title changed elsewhere, so that the edit does not go on showing the old one.
// Broadcast events end here whatever their message; other events go on to TfrmBase.
bool TfrmProjectOptions::event(QEvent* e) {
    if (e->type() == TFxnBroadcastEvent::EventType()) {
        // The event type has been compared just before, which is what makes this static_cast
        // valid.
        const auto* b = static_cast<TFxnBroadcastEvent*>(e);
        if (b->Msg == CM_Field_ProjectTitle_Changed) {
            try {
                if (TmodDataConnection* c = OpenProjectConnection()) {
                    // The flag's former value is kept and put back, so a broadcast that arrives
                    // while the options are being loaded does not end the loading state early.
                    const bool loading = FLoading;
                    FLoading = true;
                    edProjectTitle->setText(c->Projects().GetProjectTitle());
                    FLoading = loading;
                }
            } catch (const std::exception& ex) {
                FSvcDebugLogging->LogException(
                    ex, QStringLiteral("TfrmProjectOptions.CMsg_Field_ProjectTitle_Changed"));
            }
        }
        return true;
    }
    return TfrmBase::event(e);
}

}  // namespace fxn
