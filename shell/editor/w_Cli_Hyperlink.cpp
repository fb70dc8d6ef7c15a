// The hyperlink dialog.
#include "shell/editor/w_Cli_Hyperlink.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "editor/u_Fxn_Editor.h"
#include "platform/container/Container.h"
#include "platform/ui/TreeList.h"

namespace fxn {

namespace {

using Page = TFxnHyperlinkLogic::TPage;
// Target words for the six navigation choices, parallel to the radio buttons in rbNavigation and
// to the captions in the constructor: index 4 is "previous", labelled "Previous topic".
// UpdateEnabling also relies on 4 and 5 being previous and next, so a reordering has to touch
// every one of these places.
const char* const kNavigationNames[] = {"default", "first", "last", "parent", "previous", "next"};

// Shows a message through the notification service and returns the button chosen. With no service
// registered the answer is mrNo, so ClearLinkClicked treats its question as declined and keeps the
// link.
int notify(const QString& aMessage, TMsgDlgType aType, TMsgDlgButtons aButtons) {
    auto& locator = container::ServiceLocator::global();
    if (!locator.isRegistered<IFxnCliServiceUserNotification>()) return mrNo;
    return locator.resolve<IFxnCliServiceUserNotification>().NotifyUser(aMessage, aType, aButtons,
                                                                        -1);
}

// The main window's table of contents, row by row in tree order.
std::vector<TwinHyperlink::TopicRow> tocRows(QWidget* anOwner) {
    std::vector<TwinHyperlink::TopicRow> rows;
    // Climbs from the owner to its top-level window, because the tree is looked up by object name
    // among that window's descendants. No owner, or no tree called "tvToc", gives an empty list
    // and so an empty topic tree.
    QWidget* top = anOwner ? anOwner->window() : nullptr;
    auto* toc = top ? top->findChild<ui::TreeList*>(QStringLiteral("tvToc")) : nullptr;
    if (!toc) return rows;
    for (const QString& id : toc->AllIds())
        rows.push_back({id, toc->CellText(id, 0), toc->ParentId(id)});
    return rows;
}

// Reads a topic's anchors by loading its content into a temporary editor. The list is taken before
// that editor is destroyed, since it is built from the editor's document; the editor must be given
// back on every path added here.
QStringList storedAnchors(const QString& aTopicId) {
    TFxnEditor& facade = TFxnEditor::Instance();
    TRVEditor* scratch = facade.CreateTemporaryEditor();
    facade.InsertTopicContent(scratch, aTopicId);
    const QStringList anchors = facade.GetAnchorList(&scratch->Document());
    facade.DestroyTemporaryEditor(scratch);
    return anchors;
}

}  // namespace

// Builds the widgets and connects them, but loads no link: Prepare does that before the dialog is
// used. The code below depends on three orders agreeing: the pages added to pcHyperlink, the
// values of Page, and the entries array in ShowPage.
TwinHyperlink::TwinHyperlink(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winHyperlink"));
    setWindowTitle(FxnTr("Insert hyperlink"));
    auto* root = new QVBoxLayout(this);
    root->addWidget(
        new QLabel(QStringLiteral("<b>%1</b><br>%2")
                       .arg(FxnTr("Insert / Edit hyperlink settings").toHtmlEscaped(),
                            FxnTr("Specify the kind of hyperlinks and its associated properties.")
                                .toHtmlEscaped()),
                   this));
    auto* body = new QHBoxLayout;
    auto* kinds = new QVBoxLayout;
    kinds->addWidget(new QLabel(FxnTr("Link to..."), this));
    auto* group = new QButtonGroup(this);
    // Makes one checkable button of the left-hand list. The outer lambda captures locals by
    // reference, which is fine as it runs during construction; the click handler outlives the
    // constructor and therefore takes aPage by value.
    auto entry = [&](const char* aName, const char* aCaption, const char* aHint, Page aPage) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(aName));
        b->setText(FxnTr(aCaption));
        b->setToolTip(FxnTr(aHint));
        b->setAccessibleName(b->text());
        b->setCheckable(true);
        b->setMinimumWidth(130);
        // The group is exclusive by default, so checking one entry in ShowPage unchecks the
        // previous one.
        group->addButton(b);
        kinds->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, aPage] {
            // Stores what was typed so far in FLogic before the page changes. ReadControls leaves
            // FLogic.Page alone; ShowPage sets it.
            ReadControls();
            ShowPage(aPage);
        });
        return b;
    };
    galItemLinkSpecificTopic =
        entry("galItemLinkSpecificTopic", "Specific Topic",
              "Link to a specific topic in the current help file", Page::Topic);
    galItemLinkNavigation =
        entry("galItemLinkNavigation", "Navigation",
              "Navigate to a topic relative to the current one", Page::Navigation);
    galItemLinkInternetEmail = entry("galItemLinkInternetEmail", "Internet / E-Mail",
                                     "Create an hyperlink to an online resource", Page::Internet);
    galItemLinkFile = entry("galItemLinkFile", "File",
                            "Link to a specific file available on the system", Page::File);
    galItemLinkCounter = entry("galItemLinkCounter", "Counter",
                               "Link to a specific counter instance", Page::Counter);
    kinds->addStretch(1);
    body->addLayout(kinds);

    // The stack's index is the integer value of Page, so a page inserted between two others shifts
    // those after it and needs the same change in the enum and in ShowPage.
    pcHyperlink = new QStackedWidget(this);
    pcHyperlink->setObjectName(QStringLiteral("pcHyperlink"));
    auto label = [](const char* aText, QWidget* aParent) {
        return new QLabel(FxnTr(aText), aParent);
    };
    auto named = [](QWidget* w, const QString& aName) {
        w->setAccessibleName(aName);
        return w;
    };
    // Topic.
    auto* tsTopic = new QWidget(pcHyperlink);
    auto* topic = new QVBoxLayout(tsTopic);
    topic->addWidget(label("Topic to link to...", tsTopic));
    tvTopicLink = new QTreeWidget(tsTopic);
    tvTopicLink->setObjectName(QStringLiteral("tvTopicLink"));
    tvTopicLink->setHeaderHidden(true);
    named(tvTopicLink, FxnTr("Topic to link to..."));
    topic->addWidget(tvTopicLink, 1);
    topic->addWidget(label("Anchor to link to...", tsTopic));
    cmbAnchorLink = new QListWidget(tsTopic);
    cmbAnchorLink->setObjectName(QStringLiteral("cmbAnchorLink"));
    cmbAnchorLink->setMaximumHeight(80);
    named(cmbAnchorLink, FxnTr("Anchor to link to..."));
    topic->addWidget(cmbAnchorLink);
    pcHyperlink->addWidget(tsTopic);
    // Navigation.
    auto* tsNavigation = new QWidget(pcHyperlink);
    auto* navigation = new QGridLayout(tsNavigation);
    navigation->addWidget(label("Navigate to...", tsNavigation), 0, 0, 1, 2);
    const char* const captions[] = {"Default topic", "First topic",    "Last topic",
                                    "Parent topic",  "Previous topic", "Next topic"};
    // Row 0 holds the heading, so choice i sits in row i + 1. Previous topic (i = 4) lands in row
    // 5 and next topic (i = 5) in row 6, which is where their sibling check boxes are placed
    // below.
    for (int i = 0; i < 6; ++i) {
        auto* rb = new QRadioButton(FxnTr(captions[i]), tsNavigation);
        rb->setAccessibleName(rb->text());
        navigation->addWidget(rb, i + 1, 0);
        rbNavigation.push_back(rb);
        // Uses clicked rather than toggled, so the setChecked calls in ShowLogic do not run this
        // handler; ShowLogic calls UpdateEnabling itself for that reason.
        connect(rb, &QRadioButton::clicked, this, [this, rb] {
            Follow(rb->text());
            UpdateEnabling();
        });
    }
    cbNavigationPreviousSibling = new QCheckBox(FxnTr("Sibling topic only"), tsNavigation);
    cbNavigationNextSibling = new QCheckBox(FxnTr("Sibling topic only"), tsNavigation);
    // Both boxes show the same caption, so their accessible names state which direction they
    // belong to.
    named(cbNavigationPreviousSibling, FxnTr("Previous topic: sibling topic only"));
    named(cbNavigationNextSibling, FxnTr("Next topic: sibling topic only"));
    navigation->addWidget(cbNavigationPreviousSibling, 5, 1);
    navigation->addWidget(cbNavigationNextSibling, 6, 1);
    navigation->setRowStretch(7, 1);
    pcHyperlink->addWidget(tsNavigation);
    // Internet / e-mail.
    auto* tsInternet = new QWidget(pcHyperlink);
    auto* internet = new QGridLayout(tsInternet);
    internet->addWidget(label("Internet / E-Mail link...", tsInternet), 0, 0, 1, 2);
    rbInternetLink = new QRadioButton(FxnTr("Internet link :"), tsInternet);
    edInternetUrl = new QLineEdit(tsInternet);
    cbInternetNewWindow = new QCheckBox(FxnTr("Open link in a new window"), tsInternet);
    rbEmailLink = new QRadioButton(FxnTr("E-mail address :"), tsInternet);
    edEmailAddress = new QLineEdit(tsInternet);
    auto* subject = label("Subject :", tsInternet);
    edEmailSubject = new QLineEdit(tsInternet);
    named(rbInternetLink, rbInternetLink->text());
    named(edInternetUrl, FxnTr("Internet link"));
    named(cbInternetNewWindow, cbInternetNewWindow->text());
    named(rbEmailLink, rbEmailLink->text());
    named(edEmailAddress, FxnTr("E-mail address"));
    named(edEmailSubject, FxnTr("Subject"));
    internet->addWidget(rbInternetLink, 1, 0);
    internet->addWidget(edInternetUrl, 1, 1);
    internet->addWidget(cbInternetNewWindow, 2, 1);
    internet->addWidget(rbEmailLink, 3, 0);
    internet->addWidget(edEmailAddress, 3, 1);
    internet->addWidget(subject, 4, 0);
    internet->addWidget(edEmailSubject, 4, 1);
    internet->setRowStretch(5, 1);
    pcHyperlink->addWidget(tsInternet);
    // One connection serves both radio buttons: they share a parent and exclude each other, so
    // choosing the e-mail button toggles this one off and fires the signal too.
    connect(rbInternetLink, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    // textEdited fires for user input and not for setText, so loading a link does not count as
    // choosing a new target.
    connect(edInternetUrl, &QLineEdit::textEdited, this, [this](const QString& t) { Follow(t); });
    connect(edEmailAddress, &QLineEdit::textEdited, this, [this](const QString& t) { Follow(t); });
    // File.
    auto* tsFile = new QWidget(pcHyperlink);
    auto* file = new QGridLayout(tsFile);
    file->addWidget(label("File link...", tsFile), 0, 0, 1, 3);
    file->addWidget(label("File Path :", tsFile), 1, 0);
    edFilePath = new QLineEdit(tsFile);
    named(edFilePath, FxnTr("File Path"));
    btnFilePath = new QToolButton(tsFile);
    btnFilePath->setText(QStringLiteral("..."));
    named(btnFilePath, FxnTr("Browse"));
    cbFilePathRelative = new QCheckBox(FxnTr("Relative path"), tsFile);
    named(cbFilePathRelative, cbFilePathRelative->text());
    auto* info = label(
        "When deploying the documentation, the linked file must be deployed too. "
        "Relative links are relative to the exported documentation's directory.",
        tsFile);
    info->setWordWrap(true);
    file->addWidget(edFilePath, 1, 1);
    file->addWidget(btnFilePath, 1, 2);
    file->addWidget(cbFilePathRelative, 2, 1);
    file->addWidget(info, 3, 0, 1, 3);
    file->setRowStretch(4, 1);
    pcHyperlink->addWidget(tsFile);
    connect(edFilePath, &QLineEdit::textEdited, this, [this](const QString& t) { Follow(t); });
    connect(btnFilePath, &QToolButton::clicked, this, [this] {
        const QString chosen =
            QFileDialog::getOpenFileName(this, QString(), QString(), FxnTr("All Files  (*)"));
        // A cancelled file dialog returns an empty string; the path already entered is then kept.
        if (chosen.isEmpty()) return;
        edFilePath->setText(chosen);
        // setText does not emit textEdited, so the displayed text has to be updated explicitly for
        // a browsed file.
        Follow(chosen);
    });
    // Counter.
    auto* tsCounter = new QWidget(pcHyperlink);
    auto* counter = new QGridLayout(tsCounter);
    counter->addWidget(label("Counter to link to...", tsCounter), 0, 0, 1, 2);
    counter->addWidget(label("Counter Id :", tsCounter), 1, 0);
    edCounterId = new QLineEdit(tsCounter);
    named(edCounterId, FxnTr("Counter Id"));
    counter->addWidget(edCounterId, 1, 1);
    counter->setRowStretch(2, 1);
    pcHyperlink->addWidget(tsCounter);
    body->addWidget(pcHyperlink, 1);
    root->addLayout(body, 1);

    pnlText = new QWidget(this);
    auto* text = new QHBoxLayout(pnlText);
    text->setContentsMargins(0, 0, 0, 0);
    text->addWidget(label("Displayed text", pnlText));
    edDisplayedText = new QLineEdit(pnlText);
    edDisplayedText->setObjectName(QStringLiteral("edDisplayedText"));
    named(edDisplayedText, FxnTr("Displayed text"));
    text->addWidget(edDisplayedText, 1);
    root->addWidget(pnlText);
    connect(edDisplayedText, &QLineEdit::textEdited, this, [this] {
        if (!FFilling) FLogic.TextTyped();
    });

    auto* footer = new QHBoxLayout;
    btnClearLink = new QPushButton(FxnTr("Clear link"), this);
    btnClearLink->setAccessibleName(btnClearLink->text());
    // Keeps Enter in an edit field from triggering this button, which a dialog may otherwise pick
    // as its default.
    btnClearLink->setAutoDefault(false);
    footer->addWidget(btnClearLink);
    footer->addStretch(1);
    std::tie(btnOk, btnCancel) = ui::addOkCancelButtons(this, footer, FxnTr("OK"), FxnTr("Cancel"));
    root->addLayout(footer);
    connect(btnClearLink, &QPushButton::clicked, this, [this] { ClearLinkClicked(); });
    // Selecting a topic reloads the anchor list and offers the topic's caption as displayed text.
    // During ShowLogic the handler does nothing, as setCurrentItem fires this signal there and
    // would replace the link's own text with the caption.
    connect(tvTopicLink, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (FFilling) return;
        const QString id = item ? item->data(0, Qt::UserRole).toString() : QString();
        FillAnchors(id);
        if (item) Follow(item->text(0));
    });
    resize(640, 460);
    setMinimumSize(640, 460);
    KeepFormSize();
    ShowPage(Page::Topic);
}

// Makes a page current in three places at once: the logic, the checked entry and the stack.
// setChecked does not emit clicked, so this does not loop back into the entry's handler.
void TwinHyperlink::ShowPage(Page aPage) {
    FLogic.Page = aPage;
    QToolButton* const entries[] = {galItemLinkSpecificTopic, galItemLinkNavigation,
                                    galItemLinkInternetEmail, galItemLinkFile, galItemLinkCounter};
    entries[int(aPage)]->setChecked(true);
    pcHyperlink->setCurrentIndex(int(aPage));
}

// Rebuilds the topic tree from flat rows, taken from TopicSource when it is set and otherwise from
// the main window's tree. A parent's row must come before its children: with A, then B whose
// parent is A, B goes under A; in the reverse order B would become a top-level item.
void TwinHyperlink::FillTopics() {
    tvTopicLink->clear();
    QHash<QString, QTreeWidgetItem*> byId;
    for (const TopicRow& row :
         TopicSource ? TopicSource(parentWidget()) : tocRows(parentWidget())) {
        // An unknown parent id yields a null pointer, and the row is then added at the top level.
        QTreeWidgetItem* parent = byId.value(row.ParentId);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvTopicLink);
        item->setText(0, row.Caption);
        item->setData(0, Qt::UserRole, row.Id);
        byId.insert(row.Id, item);
    }
    tvTopicLink->expandAll();
}

// Fills the anchor list so that ReadControls can tell a real anchor from a notice. With anchors,
// row 0 means no anchor and the names start at row 1: for "a" and "b", row 2 is "b". Without
// anchors, the single notice row is shown in a disabled list.
void TwinHyperlink::FillAnchors(const QString& aTopicId) {
    cmbAnchorLink->clear();
    QStringList anchors;
    // An empty id and the two root ids have no topic content to read, so the lookup is skipped and
    // the notice appears.
    if (!aTopicId.isEmpty() && aTopicId != QLatin1String(TFxnHyperlinkLogic::kRootParentId) &&
        aTopicId != QLatin1String(TFxnHyperlinkLogic::kRootTopicId))
        anchors = AnchorSource ? AnchorSource(aTopicId) : storedAnchors(aTopicId);
    if (anchors.isEmpty()) {
        cmbAnchorLink->addItem(FxnTr("No anchors in this topic"));
        cmbAnchorLink->setCurrentRow(0);
        cmbAnchorLink->setEnabled(false);
        return;
    }
    cmbAnchorLink->addItem(FxnTr("Do not link to any anchor"));
    cmbAnchorLink->addItems(anchors);
    cmbAnchorLink->setCurrentRow(0);
    cmbAnchorLink->setEnabled(true);
}

// Hands the caption of a newly chosen target to the logic, then shows whatever text the logic now
// holds. It returns early while filling also because FFilling is a plain flag: a nested call would
// reset it halfway through ShowLogic.
void TwinHyperlink::Follow(const QString& aCaption) {
    if (FFilling) return;
    FLogic.TargetChosen(aCaption);
    FFilling = true;
    edDisplayedText->setText(FLogic.Text);
    FFilling = false;
}

// Enables the fields that belong to the chosen radio button. The e-mail fields are simply the
// opposite of the web fields, so exactly one of the two sets is usable.
void TwinHyperlink::UpdateEnabling() {
    cbNavigationPreviousSibling->setEnabled(rbNavigation[4]->isChecked());
    cbNavigationNextSibling->setEnabled(rbNavigation[5]->isChecked());
    const bool web = rbInternetLink->isChecked();
    edInternetUrl->setEnabled(web);
    cbInternetNewWindow->setEnabled(web);
    edEmailAddress->setEnabled(!web);
    edEmailSubject->setEnabled(!web);
}

// Copies the logic's state into the controls, with FFilling set so that the change handlers stay
// quiet. Every field written here has its counterpart in ReadControls; a new one needs adding to
// both, or its value is lost on OK.
void TwinHyperlink::ShowLogic() {
    FFilling = true;
    const TFxnHyperlinkLogic& l = FLogic;
    edDisplayedText->setText(l.Text);
    edDisplayedText->setEnabled(l.TextEnabled);
    btnClearLink->setEnabled(l.CanClear);
    setWindowTitle(l.InsertNew ? FxnTr("Insert hyperlink") : FxnTr("Edit hyperlink"));
    QTreeWidgetItem* focus = nullptr;
    // An empty id skips the search. An id missing from the tree leaves focus null, which clears
    // the current row and shows the no-anchors notice.
    for (QTreeWidgetItemIterator it(tvTopicLink); *it && !l.TopicId.isEmpty(); ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == l.TopicId) focus = *it;
    tvTopicLink->setCurrentItem(focus);
    // Called directly because the tree's own handler is suppressed while filling. It must precede
    // the anchor search below, which looks in the list just filled; an anchor not found there
    // leaves row 0 selected.
    FillAnchors(focus ? l.TopicId : QString());
    if (focus) {
        const QList<QListWidgetItem*> found = cmbAnchorLink->findItems(l.Anchor, Qt::MatchExactly);
        if (!l.Anchor.isEmpty() && !found.isEmpty()) cmbAnchorLink->setCurrentItem(found.first());
    }
    for (int i = 0; i < 6; ++i)
        rbNavigation[size_t(i)]->setChecked(l.Navigation == QLatin1String(kNavigationNames[i]));
    cbNavigationPreviousSibling->setChecked(l.PreviousSibling);
    cbNavigationNextSibling->setChecked(l.NextSibling);
    rbInternetLink->setChecked(!l.Email);
    rbEmailLink->setChecked(l.Email);
    edInternetUrl->setText(l.Url);
    cbInternetNewWindow->setChecked(l.NewWindow);
    edEmailAddress->setText(l.EmailAddress);
    edEmailSubject->setText(l.EmailSubject);
    edFilePath->setText(l.FilePath);
    cbFilePathRelative->setChecked(l.Relative);
    edCounterId->setText(l.CounterId);
    // Has to follow the radio buttons above, whose checked state it reads.
    UpdateEnabling();
    ShowPage(l.Page);
    FFilling = false;
}

// Copies the controls of every page into the logic, not just the visible one, so values typed on
// another page survive a switch. Page itself is not touched.
void TwinHyperlink::ReadControls() {
    TFxnHyperlinkLogic& l = FLogic;
    l.Text = edDisplayedText->text();
    QTreeWidgetItem* item = tvTopicLink->currentItem();
    l.TopicId = item ? item->data(0, Qt::UserRole).toString() : QString();
    // The first top-level row is the project itself, no link target.
    if (item && item == tvTopicLink->topLevelItem(0)) l.TopicId.clear();
    // Row 0 is the "no anchor" choice and a disabled list holds just the notice, so neither
    // caption is taken for an anchor name.
    l.Anchor = cmbAnchorLink->isEnabled() && cmbAnchorLink->currentRow() > 0
                   ? cmbAnchorLink->currentItem()->text()
                   : QString();
    // Cleared first, so that with no button checked the value is empty rather than left from an
    // earlier read.
    l.Navigation.clear();
    for (int i = 0; i < 6; ++i)
        if (rbNavigation[size_t(i)]->isChecked()) l.Navigation = QLatin1String(kNavigationNames[i]);
    l.PreviousSibling = cbNavigationPreviousSibling->isChecked();
    l.NextSibling = cbNavigationNextSibling->isChecked();
    l.Email = rbEmailLink->isChecked();
    l.Url = edInternetUrl->text();
    l.NewWindow = cbInternetNewWindow->isChecked();
    l.EmailAddress = edEmailAddress->text();
    l.EmailSubject = edEmailSubject->text();
    l.FilePath = edFilePath->text();
    l.Relative = cbFilePathRelative->isChecked();
    l.CounterId = edCounterId->text();
}

// Any answer other than Yes leaves the dialog open and the link as it was. On Yes it closes
// through the base class, skipping the reading and validation done in accept, and Process then
// returns true as it does for OK.
void TwinHyperlink::ClearLinkClicked() {
    if (notify(FxnTr("Are you sure you want to clear the link associated with the selected text ?"),
               TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
        return;
    FLogic.ClearLink();
    TFxnForm::accept();
}

void TwinHyperlink::accept() {
    // Clearing does not empty the controls, so reading them afterwards would write the old link
    // back into the logic.
    if (!FLogic.Cleared()) ReadControls();
    const QString error = FLogic.Validate();
    if (!error.isEmpty()) {
        // Validate returns the untranslated message, which is translated here. The dialog stays
        // open so that the entry can be corrected.
        notify(FxnTr(error.toUtf8().constData()), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    TFxnForm::accept();
}

// Loads a link without showing the dialog. anAction decides whether the displayed-text row and the
// clear button are visible. Topics are filled first because ShowLogic searches the tree for the
// link's topic.
void TwinHyperlink::Prepare(bool anAction, bool anInsertNew, const QString& aText,
                            const QString& aTarget) {
    pnlText->setVisible(anAction);
    btnClearLink->setVisible(anAction);
    FillTopics();
    // Starts from a fresh logic so that nothing from an earlier use, such as a cleared link,
    // carries over. TextEnabled is adjusted after this, as the reset would undo it.
    FLogic = TFxnHyperlinkLogic();
    FLogic.Present(anInsertNew, aText, aTarget);
    if (!anAction) FLogic.TextEnabled = false;
    ShowLogic();
}

// Shows the dialog modally and writes the results back just when it was accepted; on cancel it
// returns false with aText and aTarget unchanged.
bool TwinHyperlink::Process(bool anAction, bool anInsertNew, QString& aText, QString& aTarget) {
    Prepare(anAction, anInsertNew, aText, aTarget);
    if (exec() != QDialog::Accepted) return false;
    aText = FLogic.Text;
    aTarget = FLogic.Target();
    return true;
}

}  // namespace fxn
