// Every message to the user goes through NotifyUser: a modal dialog in the graphical program, a
// prefixed line on the console and in the log file in a headless run, nothing when silent; each
// notification is also kept in a history for the whole process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <QString>
#include <vector>

#include "core/Fxn.Cli.Services.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

class IFxnCliOptionsGlobal;
class IFxnCliServiceLogging;

enum class TMsgDlgType : std::uint8_t {
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom
};

enum class TMsgDlgBtn : std::uint8_t {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};

// A set of dialog buttons: bit n for button n.
class TMsgDlgButtons {
public:
    TMsgDlgButtons() = default;
    TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (TMsgDlgBtn b : buttons) Include(b);
    }
    void Include(TMsgDlgBtn b) { bits_ |= Bit(b); }
    bool Contains(TMsgDlgBtn b) const { return (bits_ & Bit(b)) != 0; }
    std::uint16_t Bits() const { return bits_; }
    bool operator==(const TMsgDlgButtons& o) const { return bits_ == o.bits_; }

private:
    static std::uint16_t Bit(TMsgDlgBtn b) {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(b));
    }
    std::uint16_t bits_ = 0;
};

// Modal results that callers compare with.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
              mrNo = 7, mrClose = 8, mrHelp = 9, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14;

struct TFxnCliServiceUserNotificationInfo {
    QString Msg;
    TMsgDlgType DlgType = TMsgDlgType::mtInformation;
    TMsgDlgButtons Buttons;
    std::int32_t HelpCtx = -1;
    std::int32_t Result = -1;
};

// The notification history: last in, first out.
class TFxnNotificationStack {
public:
    void Push(const TFxnCliServiceUserNotificationInfo& info) { items_.push_back(info); }
    TFxnCliServiceUserNotificationInfo Pop() {
        TFxnCliServiceUserNotificationInfo top = items_.back();
        items_.pop_back();
        return top;
    }
    const TFxnCliServiceUserNotificationInfo& Peek() const { return items_.back(); }
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear() { items_.clear(); }

private:
    std::vector<TFxnCliServiceUserNotificationInfo> items_;
};

class IFxnCliServiceUserNotification : public virtual IFxnCliService {
public:
    virtual int NotifyUser(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                           std::int32_t HelpCtx) = 0;
    // The service's own history (shared, not a copy); the newest notification on top.
    virtual std::shared_ptr<TFxnNotificationStack> GetPastNotifications() = 0;
};

// When no dialog is shown (silent or headless run) a question never proceeds as "yes": it is
// answered mrCancel when cancelling is offered, else mrNo when "no" is offered; a plain message
// answers -1.
class TFxnCliServiceUserNotification : public TFxnCliService,
                                       public IFxnCliServiceUserNotification {
public:
    FXN_CLASS_NAME(TFxnCliServiceUserNotification)
    TFxnCliServiceUserNotification();
    void inject(container::Container& c);

    int NotifyUser(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                   std::int32_t HelpCtx) override;
    std::shared_ptr<TFxnNotificationStack> GetPastNotifications() override {
        return FPastNotifications;
    }

    // Shows the modal dialog and answers its modal result; tests replace it.
    static std::function<int(const TFxnCliServiceUserNotificationInfo&)> ShowDialog;

private:
    IFxnCliOptionsGlobal* FOptionsGlobal = nullptr;
    IFxnCliServiceLogging* FSvcLogging = nullptr;
    std::shared_ptr<TFxnNotificationStack> FPastNotifications;
};

namespace services_usernotification {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
