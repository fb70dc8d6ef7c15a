// The topic editor's lock panel for projects opened from a server: the shown topic is read-only
// until the author locks it; the panel names the user holding another session's lock, and Lock
// asks before it takes a lock away from that user.
//
// TFxnTopicLockLogic holds the texts and the steps (no widgets; the project through
// IFxnTopicLockStore of data/client/Fxn.Data.TopicLockStore, the questions through a callback);
// TFxnTopicLockPanel is the panel.
#pragma once

#include <functional>
#include <QString>
#include <QWidget>

#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/client/Fxn.Data.TopicLockStore.h"

class QLabel;

namespace fxn {

class TFxnTopicLockLogic {
public:
    static constexpr char kReadOnly[] = "This topic is read-only.";
    static constexpr char kLockedBy[] = "It is currently locked by \"%s\".";
    static constexpr char kNowLocked[] =
        "This topic is now available for exclusive editing. Switch topic or click \"Unlock\" to "
        "release it.";
    static constexpr char kForceQuestion[] =
        "This resource is already locked by \"%s\". Force resource lock ? Note: this could "
        "overwrite the modifications done by someone else.";
    static constexpr char kNotLocked[] =
        "This resource couldn't be locked and is currently read-only.";

    // The panel's information for a topic held by a user (none: only the read-only text).
    static QString InfoText(const QString& aLockUser);

    // What Lock shows the author: a message, its kind and buttons; answers the modal result
    // (mrYes, mrNo, mrOk).
    using TAsk =
        std::function<int(const QString& aMessage, TMsgDlgType aType, TMsgDlgButtons aButtons)>;
    // Locks the topic: on success tells so and answers true (the topic becomes editable); when
    // another session holds it, asks whether to force the lock (Yes tries again forcing); any
    // refusal ends with the error and answers false.
    static bool Lock(IFxnTopicLockStore& aStore, const QString& aTopicId, const TAsk& anAsk);
};

// The panel: the lock image, the link "Lock topic" and the information.
class TFxnTopicLockPanel : public QWidget {
    Q_OBJECT

public:
    explicit TFxnTopicLockPanel(QWidget* aParent = nullptr);
    // Shows the information for a topic (its holder read from the store).
    void ShowInfoFor(IFxnTopicLockStore& aStore, const QString& aTopicId);
    QString InfoText() const;

signals:
    // The author clicked "Lock topic".
    void LockRequested();

private:
    QLabel* lblLockInfo = nullptr;
};

}  // namespace fxn
