// Broadcasts of window messages to forms and registered frames.
#include "core/Fxn.Cli.FormBroadcast.h"

#include <gtest/gtest.h>
#include <memory>

#include <QApplication>
#include <QWidget>

#include "core/base/u_Fxn_Utils.h"

using namespace fxn;

namespace {

// Broadcasts messages to top-level widgets and registered frames, and counts what arrives. Each
// Recorder notes the message and its first parameter, and passes other events on to QWidget. Sent
// messages arrive before the call returns, posted ones when events are processed. The application
// object must exist before the first widget is made.
struct Recorder : QWidget {
    std::vector<std::pair<int, std::intptr_t>> got;
    bool event(QEvent* e) override {
        if (e->type() == TFxnBroadcastEvent::EventType()) {
            auto* b = static_cast<TFxnBroadcastEvent*>(e);
            got.emplace_back(b->Msg, b->WParam);
            return true;
        }
        return QWidget::event(e);
    }
};

QApplication& app() {
    // QApplication keeps referring to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "test_core";
    static char* argv[] = {name, nullptr};
    // Has to be set before the application is constructed, which is when the platform is chosen; a
    // choice already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication a(argc, argv);
    return a;
}

}  // namespace

TEST(FormBroadcast, SendsToFormsAndFramesButTheSkippedOnes) {
    app();
    auto formA = std::make_unique<Recorder>();
    auto formB = std::make_unique<Recorder>();
    auto host = std::make_unique<QWidget>();
    auto* frame = new Recorder;  // a frame inside a form
    frame->setParent(host.get());
    RegisterFrame(frame);
    RegisterFrame(frame);  // once only
    EXPECT_EQ(IndexOfRegisteredFrame(frame), 0);
    EXPECT_EQ(IndexOfRegisteredFrame(nullptr), -1);

    SendMessageToAllForms(CM_CancelTocEditing, 0, 0, nullptr, formB.get());
    EXPECT_EQ(formA->got.size(), 1u);
    EXPECT_TRUE(formB->got.empty());
    ASSERT_EQ(frame->got.size(), 1u);
    EXPECT_EQ(frame->got[0].first, CM_CancelTocEditing);

    PostMessageToAllForms(CM_ShowHidePanels, 1, 0, frame, nullptr);
    EXPECT_EQ(formB->got.size(), 0u);  // posted: not yet delivered
    QApplication::processEvents();
    ASSERT_EQ(formB->got.size(), 1u);
    EXPECT_EQ(formB->got[0], (std::pair<int, std::intptr_t>{CM_ShowHidePanels, 1}));
    EXPECT_EQ(frame->got.size(), 1u);  // skipped
    EXPECT_EQ(formA->got.size(), 2u);

    RegisterFrame(frame, true);
    EXPECT_EQ(IndexOfRegisteredFrame(frame), -1);
    // Registered again so that the frame is still on the list when its parent deletes it. The next
    // broadcast must then not touch the dead pointer.
    RegisterFrame(frame);
    host.reset();  // the frame goes without unregistering
    SendMessageToAllForms(CM_CancelLibraryEditing, 0, 0);
    EXPECT_EQ(formA->got.size(), 3u);
}
