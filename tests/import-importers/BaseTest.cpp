// The importer frame (active flag, frozen data controls, completion, exceptions), the headless
// wait status, and the shared helpers: confined paths, link fields, file patterns, captions.
#include <stdexcept>

#include "Fixture.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// An importer whose body does no work: it samples the frame from inside, because both the active
// flag and the update count are undone again by the time Import returns.
struct Probe : TFxnImporterBase {
    using TFxnImporterBase::TFxnImporterBase;
    bool fail = false, result = true;
    bool wasActive = false;
    int frozen = 0;
    bool DoImport() override {
        wasActive = Active();
        frozen = TmodDataConnection::Instance()->DataControlsUpdateCount();
        if (fail) throw std::runtime_error("body failed");
        return result;
    }
};

}  // namespace

using Base = ImportFixture;

TEST_F(Base, FrameHoldsWhileTheBodyRunsAndIsUndoneOnEveryWayOut) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "raising body" : "plain body");
        Probe probe("x");
        probe.fail = fail;
        int completed = 0;
        // Completion is expected once per run, also when the body raises, and only after the
        // active flag has dropped, so a handler already sees an idle importer.
        probe.OnComplete = [&](TFxnImporterBase* sender) {
            EXPECT_EQ(sender, &probe);
            EXPECT_FALSE(sender->Active());
            ++completed;
        };
        if (fail)
            EXPECT_THROW(probe.Import(), std::runtime_error);
        else
            EXPECT_TRUE(probe.Import());
        EXPECT_TRUE(probe.wasActive);
        // The exact depth of the freeze is left open; what counts is that it was above zero in the
        // body and is back at zero afterwards.
        EXPECT_GT(probe.frozen, 0);
        EXPECT_EQ(connection->DataControlsUpdateCount(), 0);
        EXPECT_FALSE(probe.Active());
        EXPECT_EQ(completed, 1);
        EXPECT_EQ(FxnImportWaitStatusHeadless().History.last(), "Importing file x");
    }
}

TEST(ImportWaitStatus, HeadlessStandInKeepsTheWindowsState) {
    TFxnImportWaitStatusHeadless w;
    // A position outside 0 to max turns the marquee on: 5 of 3 and -1 of 9 do, while 2 of 9 and 0
    // of 0 do not. An empty text falls back to the waiting caption.
    struct Case {
        QString text;
        int pos, max;
        QString status;
        bool marquee;
    } cases[] = {{"Working", 5, 3, "Working", true},
                 {"", 0, 0, "Please wait...", false},
                 {"Step", 2, 9, "Step", false},
                 {"Step", -1, 9, "Step", true}};
    for (const Case& c : cases) {
        w.SetLog(c.text, c.pos, c.max);
        EXPECT_EQ(w.Status, c.status);
        EXPECT_EQ(w.Marquee, c.marquee) << c.pos << "/" << c.max;
    }
    w.ForceClose();  // on a hidden window: stays hidden, the next close is allowed
    EXPECT_FALSE(w.Visible);
    EXPECT_TRUE(w.CloseAllowed);
    // The second message replaces the title and text of the first, and an open message withdraws
    // the permission to close that ForceClose gave.
    w.ShowMessage("One", "first");
    w.ShowMessage("Two", "second");
    EXPECT_TRUE(w.Visible);
    EXPECT_FALSE(w.CloseAllowed);
    EXPECT_EQ(w.Title + w.Message, "Twosecond");
}

TEST(ImportHelpers, PathsStayInsideTheirRoot) {
    QTemporaryDir dir;
    const QString root = dir.filePath("root");
    writeFile(root + "/a/page.htm", "x");
    writeFile(dir.filePath("outside.htm"), "x");
    // Both links lie under the root but lead out of it, one as a file and one as a folder, so
    // comparing path text alone would accept them.
    QFile::link(dir.filePath("outside.htm"), root + "/link.htm");
    QFile::link(dir.path(), root + "/up");
    struct Case {
        const char* relative;
        bool inside;
    } cases[] = {{"a/page.htm", true},      {"a\\page.htm", true},    {"./a/../a/page.htm", true},
                 {"../outside.htm", false}, {"link.htm", false},      {"up/outside.htm", false},
                 {"/etc/hostname", false},  {"a/missing.htm", false}, {"", false}};
    // An empty result stands for every refusal, so a missing file and an empty name look the same
    // to the caller as a path that escapes.
    for (const Case& c : cases)
        EXPECT_EQ(!TFxnImporterBase::ResolveInside(root, c.relative).isEmpty(), c.inside)
            << c.relative;
}

TEST(ImportHelpers, LinkFieldsPatternsAndCaptions) {
    // A field holding a comma or a quote is wrapped in quotes and its inner quotes are doubled;
    // plain and empty fields stay bare.
    EXPECT_EQ(TFxnImporterBase::LinkTag("urltopic", "a,b", "x=\"y\""),
              "urltopic,\"a,b\",\"x=\"\"y\"\"\"");
    EXPECT_EQ(TFxnImporterBase::LinkTag("topiclink", "ID", ""), "topiclink,ID,");
    QTemporaryDir dir;
    for (const char* f : {"b.HHC", "a.hhc", "Z.hhc", "c.hhk"}) writeFile(dir.filePath(f), "x");
    // Byte order: upper-case letters sort first.
    EXPECT_EQ(QFileInfo(TFxnImporterBase::FindFirstFileNoCase(dir.path(), "*.hhc")).fileName(),
              "Z.hhc");
    // Both patterns count without regard to case: one hhk file plus three hhc files.
    EXPECT_EQ(TFxnImporterBase::FindFilesNoCase(dir.path(), "*.hhk;*.HHC").size(), 4);
    EXPECT_EQ(FxnImportCaption("  "), "Untitled");
    EXPECT_EQ(FxnImportCaption("a\tb\nc"), "a b c");
    // A lone E9 byte at the end is an incomplete UTF-8 sequence, so the text is read as code page
    // 1252, where E9 is é.
    EXPECT_EQ(TFxnImporterBase::DecodeUtf8OrCp1252("caf\xe9"), QString::fromUtf8("caf\xc3\xa9"));
}
