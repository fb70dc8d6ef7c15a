// The topic editor's lock panel.
#include "shell/editor/u_Cli_TopicLock.h"

#include <QHBoxLayout>
#include <QLabel>

#include "core/Fxn.Cli.Services.Localization.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {

// The image of the lock in the general image list.
constexpr int kLockImage = 266;

QString Formatted(const char* aText, const QString& anArgument) {
    // The text is translated with its "%s" still in place, so a translation may put the name
    // wherever its grammar needs it.
    return FxnTr(aText).replace(QLatin1String("%s"), anArgument);
}

}  // namespace

QString TFxnTopicLockLogic::InfoText(const QString& aLockUser) {
    const QString readOnly = FxnTr(kReadOnly);
    return aLockUser.isEmpty() ? readOnly : readOnly + u' ' + Formatted(kLockedBy, aLockUser);
}

bool TFxnTopicLockLogic::Lock(IFxnTopicLockStore& aStore, const QString& aTopicId,
                              const TAsk& anAsk) {
    // Without a topic nothing is asked or reported.
    if (aTopicId.isEmpty()) return false;
    // The first try never forces, so another user's lock is only overridden after the question
    // below was answered with Yes.
    bool locked = aStore.LockTopic(aTopicId, false);
    if (!locked) {
        const QString holder = aStore.LockHolder(aTopicId);
        if (anAsk(Formatted(kForceQuestion, holder), TMsgDlgType::mtWarning,
                  {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes)
            locked = aStore.LockTopic(aTopicId, true);
    }
    // anAsk also shows the outcome, and its answer is ignored here. Declining the question ends in
    // the error message too, since the topic is still not locked.
    if (locked)
        anAsk(FxnTr(kNowLocked), TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    else
        anAsk(FxnTr(kNotLocked), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return locked;
}

TFxnTopicLockPanel::TFxnTopicLockPanel(QWidget* aParent) : QWidget(aParent) {
    setObjectName(QStringLiteral("pnlLock"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("imgLock"));
    image->setPixmap(
        shell::FxnImageListIcon(shell::TFxnImageListKind::Small, kLockImage).pixmap(16, 16));
    layout->addWidget(image);
    // The "#" leads nowhere; the link only serves to raise linkActivated. The translated text is
    // escaped because it is placed inside markup.
    auto* lock = new QLabel(
        QStringLiteral("<a href=\"#\">%1</a>").arg(FxnTr("Lock topic").toHtmlEscaped()), this);
    lock->setTextFormat(Qt::RichText);
    lock->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lock->setAccessibleName(FxnTr("Lock topic"));
    layout->addWidget(lock);
    lblLockInfo = new QLabel(FxnTr(TFxnTopicLockLogic::kReadOnly), this);
    lblLockInfo->setObjectName(QStringLiteral("lblLockInfo"));
    lblLockInfo->setAccessibleName(FxnTr("Lock information"));
    layout->addWidget(lblLockInfo, 1);
    // The panel locks nothing itself; whoever handles LockRequested does that.
    connect(lock, &QLabel::linkActivated, this, [this] { emit LockRequested(); });
}

void TFxnTopicLockPanel::ShowInfoFor(IFxnTopicLockStore& aStore, const QString& aTopicId) {
    // The holder is read once per call, so the text stays as it is until the next call. Without a
    // topic the store is not asked and the plain read-only text appears.
    lblLockInfo->setText(
        TFxnTopicLockLogic::InfoText(aTopicId.isEmpty() ? QString() : aStore.LockHolder(aTopicId)));
}

QString TFxnTopicLockPanel::InfoText() const {
    return lblLockInfo->text();
}

}  // namespace fxn
