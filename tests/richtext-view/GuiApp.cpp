// The layout needs Qt's font database, which needs an application object.
#include <gtest/gtest.h>

#include <memory>
#include <QGuiApplication>

namespace {

int argc = 1;
char arg0[] = "test_richtext_view";
char* argv[] = {arg0, nullptr};

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QGuiApplication>(argc, argv); }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace
