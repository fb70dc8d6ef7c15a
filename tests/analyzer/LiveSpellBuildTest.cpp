// A build pauses the dictionary manager's live spelling for its run and resumes it afterwards,
// whether the run succeeds or fails, through the environment every new generator starts with.
#include "Fixture.h"
#include "generators/u_Fxn_GeneratorBase.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Logs what the build asks of the editor side, in order. It claims a focused rich editor, so
// resuming has an editor to start in.
struct Host : IFxnLiveSpellHost {
    QStringList calls;
    TCurrentControl GetCurrentControl() override { return TCurrentControl::FocusedRichEditor; }
    void ClearLiveSpellMarks() override { calls << "clear"; }
    void StartLiveSpell() override { calls << "start"; }
};

// Runs the during callback in the middle of a build, then throws or succeeds as fail says. The
// callback must be set before Compile, because calling an empty std::function throws.
struct Probe : TFxnGeneratorBase {
    std::function<void()> during;
    bool fail = false;
    QString Kind() const override { return QStringLiteral("code"); }
    bool DoCompile() override {
        during();
        if (fail) throw EFxnGenerator(QStringLiteral("stage failed"));
        return true;
    }
};

}  // namespace

using LiveSpellDuringBuild = DictionariesFixture;

TEST_F(LiveSpellDuringBuild, IsPausedForTheRunAndResumedOnEveryWayOut) {
    MakeInfoDictionary(userFolder, "en", "1033", "hello");
    Start();
    ASSERT_TRUE(Dictionaries().EnableDictionary(1033, true));
    Host host;
    SetLiveSpellHost(&host);
    const QString templ = work.filePath("templ/");
    QDir().mkpath(templ);
    // Both outcomes share one host, so each pass switches typing checks on again and only then
    // empties the log.
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        Checker().SetCheckAsYouType(true);
        host.calls.clear();
        Probe g;
        g.fail = fail;
        // The template's details are answered from memory; the folder made above stays empty.
        g.Environment().GetTemplateInfoFromPath = [](const QString& aPath) {
            TFxnTemplateInfo t;
            t.folder = aPath;
            t.kind = "code";
            t.extension = "txt";
            return t;
        };
        QStringList seen;
        // Starts as true so that the check below fails if the callback never ran.
        bool typing = true;
        g.during = [&] {
            seen = host.calls;
            typing = Checker().CheckAsYouType();
        };
        if (fail)
            EXPECT_THROW(g.Compile(work.filePath("out/a.txt"), templ), EFxnGenerator);
        else
            EXPECT_TRUE(g.Compile(work.filePath("out/a.txt"), templ));
        EXPECT_EQ(seen, QStringList{"clear"});
        EXPECT_FALSE(typing);
        // Resumed: the focused editor spells again on its own.
        EXPECT_EQ(host.calls, (QStringList{"clear", "start"}));
    }
    // The host is a local object, so it has to be unregistered before it goes out of scope.
    SetLiveSpellHost(nullptr);
}
