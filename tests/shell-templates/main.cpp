// Test entry: one application object for the widgets, made before and freed after the tests, and
// the few services the windows take from the service locator (files and the HTML tag lists).
#include <gtest/gtest.h>
#include <QApplication>

#include "core/Fxn.Cli.Services.Templates.HTML.Tags.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.Files.h"
#include "platform/container/Container.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    auto& c = fxn::container::ServiceLocator::global();
    fxn::services_debuglogging::RegisterTypes(c);
    fxn::services_files::RegisterTypes(c);
    fxn::services_templates_html_tags::RegisterTypes(c);
    c.build();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
