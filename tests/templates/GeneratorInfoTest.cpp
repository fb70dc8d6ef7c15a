// The generation context: template setting values, the current output file and topic.
#include "templates/u_Cli_GeneratorInfo.h"

#include <map>
#include <gtest/gtest.h>

namespace fxn {
namespace {

// Build meta values of one project, keyed by build id and key.
class FakeProject : public IFxnGeneratorInfoProject {
public:
    QString GetItemMetaStringValue(const QString& aBuildId, const QString& aKey,
                                   const QString& aDefault) override {
        // find() is used instead of operator[], which would add an entry for a key that was merely
        // asked about; a miss hands back the caller's default, so the test sees which default the
        // caller passed in.
        auto it = meta.find({aBuildId, aKey});
        return it == meta.end() ? aDefault : it->second;
    }
    int GetItemMetaIntValue(const QString& aBuildId, const QString& aKey, int aDefault) override {
        auto it = meta.find({aBuildId, aKey});
        return it == meta.end() ? aDefault : it->second.toInt();
    }
    bool GetItemMetaBoolValue(const QString& aBuildId, const QString& aKey,
                              bool aDefault) override {
        auto it = meta.find({aBuildId, aKey});
        // Any stored text but "0" counts as True, so "-1" does as well.
        return it == meta.end() ? aDefault : it->second != "0";
    }
    void SetCurrentTopic(const QString& aTopicId) override { currentTopic = aTopicId; }

    std::map<std::pair<QString, QString>, QString> meta;
    QString currentTopic;
};

TFxnTemplateVariableInfo setting(const char* id, const char* kind, const char* def) {
    TFxnTemplateVariableInfo v;
    v.id = id;
    v.kind = kind;
    v.default_ = def;
    return v;
}

TFxnTemplateInfo templateWithSettings() {
    TFxnTemplateInfo t;
    t.variables = {setting("KeepTemporaryFiles", "bool", "0"),
                   setting("Flag", "bool", ""),
                   setting("Depth", "int", "many"),
                   setting("Width", "int", "640"),
                   setting("Accent", "color", "#FF8000"),
                   setting("Title", "string", "Help"),
                   setting("Theme", "enum", "dark"),
                   setting("Odd", "Int", "5"),
                   setting("Logo", "libpicture", "")};
    return t;
}

TEST(GeneratorInfo, SettingValuesFallBackToTypedDefaults) {
    TFxnCliServiceUtils utils;
    // With no project there are no build values, so the results below come from the template's
    // defaults.
    TFxnGeneratorInfo info(nullptr, &utils);
    info.SetTemplateInfo(templateWithSettings());
    struct Case {
        const char* name;
        QVariant expected;
    };
    // Accent shows the byte order: #FF8000 is red FF, green 80, blue 00, and the result puts red
    // lowest, 0x0080FF. The first three rows find one setting, so case and a leading VAR_ don't
    // matter.
    const Case cases[] = {
        {"KeepTemporaryFiles", false},
        {"keeptemporaryfiles", false},
        {"VAR_KeepTemporaryFiles", false},
        {"Flag", true},  // no Boolean default reads as True
        {"Depth", 0},    // a default that is no number reads as 0
        {"Width", 640},
        {"Accent", 0x0080FF},  // red in the low byte
        {"Title", QStringLiteral("Help")},
        {"Theme", QStringLiteral("dark")},
        {"Logo", QString()},
        {"Odd", QString()},  // kinds compare exactly: "Int" is no kind
    };
    for (const Case& c : cases) {
        const QVariant v = info.GetCustomSettingValue(c.name);
        // The type is checked by itself because QVariant compares numbers and Booleans by value: 0
        // would pass as equal to False.
        EXPECT_EQ(v.typeId(), c.expected.typeId()) << c.name;
        EXPECT_EQ(v, c.expected) << c.name;
    }
    // An unknown name gives an invalid QVariant, which a caller can tell from the empty string
    // that Logo gives. "var_" leaves no name once the prefix is gone.
    EXPECT_FALSE(info.GetCustomSettingValue("NoSuchSetting").isValid());
    EXPECT_FALSE(info.GetCustomSettingValue("var_").isValid());
}

TEST(GeneratorInfo, SettingValuesComeFromTheCurrentBuild) {
    FakeProject project;
    project.meta[{"b1", "KeepTemporaryFiles"}] = "-1";
    project.meta[{"b1", "Width"}] = "800";
    project.meta[{"b1", "Title"}] = "Manual";
    project.meta[{"b2", "Title"}] = "Other build";
    TFxnCliServiceUtils utils;
    TFxnGeneratorInfo info(&project, &utils);
    info.SetTemplateInfo(templateWithSettings());
    info.SetCurrentBuildId("b1");
    // The fake's keys compare with case, so this passes because the setting is first matched to
    // its declared id, KeepTemporaryFiles, and the project is then asked with that spelling.
    EXPECT_EQ(info.GetCustomSettingValue("var_keepTemporaryFiles"), QVariant(true));
    EXPECT_EQ(info.GetCustomSettingValue("Width"), QVariant(800));
    EXPECT_EQ(info.GetCustomSettingValue("Title"), QVariant(QStringLiteral("Manual")));
    EXPECT_EQ(info.GetCustomSettingValue("Theme"), QVariant(QStringLiteral("dark")));
    EXPECT_EQ(info.GetCustomSettingValue("Accent"), QVariant(0x0080FF));
}

TEST(GeneratorInfo, CurrentFileDropsLeadingDotStepsAndSlashes) {
    struct Case {
        const char* value;
        const char* stored;
    };
    // Backslashes count as slashes, so "./../.\\/" is read as ./.././ and nothing is left. Steps
    // after a real name are kept: a/../b.html stays as it is, since it doesn't leave the folder.
    const Case cases[] = {
        {"./index.html", "index.html"},
        {"../x.html", "x.html"},
        {"/etc/passwd", "etc/passwd"},
        {"\\lib\\a.png", "lib/a.png"},
        {"./../.\\/", ""},
        {"OEBPS/toc.xhtml", "OEBPS/toc.xhtml"},
        {"a/../b.html", "a/../b.html"},
        {"..", ""},
        // A name's own leading dot stays.
        {".bashrc", ".bashrc"},
        {"./.notes.md", ".notes.md"},
        {"../..hidden/x", "..hidden/x"},
    };
    TFxnGeneratorInfo info(nullptr, nullptr);
    for (const Case& c : cases) {
        info.SetCurrentFile(c.value);
        EXPECT_EQ(info.GetCurrentFile(), c.stored) << c.value;
    }
}

TEST(GeneratorInfo, CurrentFileOutsideTheOutputFolderIsRefused) {
    TFxnGeneratorInfo info(nullptr, nullptr);
    info.SetCurrentFile("page.html");
    // Counting folder depth, a/../../x goes 1, 0, -1 and so ends above the output folder;
    // a/b/../../.. goes 2, 1, 0, -1.
    for (const char* escape : {"a/../../x", "lib/../../../etc/x", "a\\..\\..\\x", "a/b/../../.."}) {
        EXPECT_THROW(info.SetCurrentFile(escape), EFxnGeneratorInfo) << escape;
        // A refused value leaves the former one in place.
        EXPECT_EQ(info.GetCurrentFile(), "page.html");
    }
}

TEST(GeneratorInfo, StartsEmptyAndForwardsTheCurrentTopic) {
    FakeProject project;
    TFxnGeneratorInfo info(&project, nullptr);
    EXPECT_TRUE(info.GetCurrentBuildId().isEmpty());
    EXPECT_TRUE(info.GetOutputDir().isEmpty());
    EXPECT_EQ(info.GetLogInfoCount() + info.GetLogWarningCount() + info.GetLogErrorCount(), 0);
    EXPECT_TRUE(info.GetGeneratedFiles().isEmpty());
    EXPECT_TRUE(info.GetAssetsList().isEmpty());
    EXPECT_FALSE(info.GetBOMOutput());

    info.SetCurrentTopic("T42");
    EXPECT_EQ(info.GetCurrentTopic(), "T42");
    EXPECT_EQ(project.currentTopic, "T42");

    // _GeneratedFiles() gives access to the stored list itself, so entries added through it show
    // up in GetGeneratedFiles(), in the same order.
    info._GeneratedFiles() << "/out/a.html"
                           << "/out/b.html";
    EXPECT_EQ(info.GetGeneratedFiles(), QStringList({"/out/a.html", "/out/b.html"}));
}

TEST(GeneratorInfo, ColourSettingNeedsTheUtilities) {
    TFxnGeneratorInfo info(nullptr, nullptr);
    info.SetTemplateInfo(templateWithSettings());
    // The missing utilities matter when a colour is read, not when the object is built or the
    // template is set; the integer setting below works without them.
    EXPECT_THROW(info.GetCustomSettingValue("Accent"), EFxnGeneratorInfo);
    EXPECT_EQ(info.GetCustomSettingValue("Width"), QVariant(640));
}

}  // namespace
}  // namespace fxn
