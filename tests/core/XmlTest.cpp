// Writing objects as XML: every value kind, and the stop at the first filtered property.
#include "core/base/Fxn.Services.Xml.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/base/u_Fxn_Utils.h"

using namespace fxn;

namespace {

// The title holds markup characters, so the round trip through text has something to escape.
struct Inner : IFxnPublishedObject {
    std::vector<TFxnPropertyValue> PublishedProperties() const override {
        return {{"Title", TFxnTypeKind::tkUString, true, true, QStringLiteral("in <b>")}};
    }
};

// Offers one property or more of each kind the tests look at, in a fixed order that the written
// nodes have to follow.
struct Sample : IFxnPublishedObject {
    Inner inner;
    bool withEvent = false;
    std::vector<TFxnPropertyValue> PublishedProperties() const override {
        std::vector<TFxnPropertyValue> p;
        p.push_back({"Count", TFxnTypeKind::tkInteger, true, true, -42});
        // The event comes second on purpose: if it were skipped like the interface below, the
        // later properties would still be written, so a lone Count proves the stop.
        if (withEvent) p.push_back({"OnClick", TFxnTypeKind::tkMethod});
        // A Boolean travels as an enumeration holding a bool and is written as True or False;
        // other enumerations, like Align below, bring their name as text.
        p.push_back({"Visible", TFxnTypeKind::tkEnumeration, true, true, true});
        p.push_back({"Align", TFxnTypeKind::tkEnumeration, true, true, QStringLiteral("alClient")});
        // The value counts days from 30 December 1899, so 45000 is 15 March 2023, and the fraction
        // .5 in Stamp is noon. FloatType decides whether the number is written as a date or, as
        // for Ratio, as a plain number.
        TFxnPropertyValue date{"Created", TFxnTypeKind::tkFloat, true, true, 45000.0};
        date.FloatType = TFxnFloatType::ftDate;
        p.push_back(date);
        TFxnPropertyValue stamp{"Stamp", TFxnTypeKind::tkFloat, true, true, 45000.5};
        stamp.FloatType = TFxnFloatType::ftDateTime;
        p.push_back(stamp);
        // A date-time without a fraction is written as the date alone, without 00:00:00.
        TFxnPropertyValue midnight{"Midnight", TFxnTypeKind::tkFloat, true, true, 45000.0};
        midnight.FloatType = TFxnFloatType::ftDateTime;
        p.push_back(midnight);
        p.push_back({"Ratio", TFxnTypeKind::tkFloat, true, true, 0.25});
        TFxnPropertyValue set{"Style", TFxnTypeKind::tkSet};
        // Names and flags run in parallel by index: fsBold is out, fsItalic is in. Both members
        // are written, with False and True.
        set.SetMembers = {"fsBold", "fsItalic"};
        set.SetContains = {false, true};
        p.push_back(set);
        TFxnPropertyValue obj{"Child", TFxnTypeKind::tkClass};
        // A plain pointer into this object, so the returned list must not be used after the Sample
        // is gone.
        obj.Object = &inner;
        p.push_back(obj);
        TFxnPropertyValue arr{"Values", TFxnTypeKind::tkDynArray};
        // Array elements have no names; their nodes are called Item and the index from 0. Record
        // fields, as in Point, keep their own names.
        arr.Elements = {{"", TFxnTypeKind::tkInteger, true, true, 1},
                        {"", TFxnTypeKind::tkInteger, true, true, 2}};
        p.push_back(arr);
        TFxnPropertyValue rec{"Point", TFxnTypeKind::tkRecord};
        rec.Elements = {{"X", TFxnTypeKind::tkInteger, true, true, 3},
                        {"Y", TFxnTypeKind::tkInteger, true, true, 4}};
        p.push_back(rec);
        // An interface is skipped with a log line, and Name after it shows that writing goes on.
        p.push_back({"Intf", TFxnTypeKind::tkInterface});
        p.push_back({"Name", TFxnTypeKind::tkUString, true, true, QStringLiteral("last")});
        return p;
    }
};

struct XmlFixture : ::testing::Test {
    QString folder = GetDocumentsDirectory() + "Folionix/Log/";
    QString config = TFxnServiceDebugLogging::ConfigFilePath();
    QString out = folder + "xml.log";
    // Runs before the test body, so the settings are on disk when the test creates its logging
    // object. If the file can't be opened, the ASSERT makes GoogleTest skip the body; TearDown
    // still runs.
    void SetUp() override {
        QDir().mkpath(folder);
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("enabled=true\nfile=xml.log\nappend=false\n");
    }
    void TearDown() override {
        QFile::remove(config);
        QFile::remove(out);
    }
    QString logText() {
        QFile f(out);
        // A log that was never created reads as empty, so a check for a message fails instead of
        // stopping the test.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

}  // namespace

TEST_F(XmlFixture, WritesEveryKind) {
    // Declared before xml, which gets its address, so it is destroyed after it.
    TFxnServiceDebugLogging log;
    TFxnServiceXml xml;
    xml.SetDebugLogging(&log);
    Sample sample;
    TFxnXmlNode root("Sample");
    xml.SerializeObject(&sample, root);
    QStringList names;
    for (const auto& c : root.Children()) names << c->Name();
    EXPECT_EQ(names, (QStringList{"Count", "Visible", "Align", "Created", "Stamp", "Midnight",
                                  "Ratio", "Style", "Child", "Values", "Point", "Name"}));
    EXPECT_EQ(root.Child("Count")->Text(), "-42");
    EXPECT_EQ(root.Child("Visible")->Text(), "True");
    EXPECT_EQ(root.Child("Align")->Text(), "alClient");
    EXPECT_EQ(root.Child("Created")->Text(), "03/15/2023");
    EXPECT_EQ(root.Child("Stamp")->Text(), "03/15/2023 12:00:00");
    EXPECT_EQ(root.Child("Midnight")->Text(), "03/15/2023");
    EXPECT_EQ(root.Child("Ratio")->Text(), "0.25");
    EXPECT_EQ(root.Child("Style")->Child("fsBold")->Text(), "False");
    EXPECT_EQ(root.Child("Style")->Child("fsItalic")->Text(), "True");
    EXPECT_EQ(root.Child("Child")->Child("Title")->Text(), "in <b>");
    // The index starts at 0, so Item1 is the second element, 2.
    EXPECT_EQ(root.Child("Values")->Child("Item1")->Text(), "2");
    EXPECT_EQ(root.Child("Point")->Child("Y")->Text(), "4");
    EXPECT_TRUE(logText().contains("Skipping ignored property \"Intf\""));

    // The text form parses back to the same tree.
    const TFxnXmlNode back = TFxnXmlNode::FromXml(root.ToXml());
    // Left unescaped, the <b> in the title would be read back as an element and not as text.
    EXPECT_EQ(back.Child("Child")->Child("Title")->Text(), "in <b>");
    EXPECT_EQ(back.Children().size(), root.Children().size());
}

TEST_F(XmlFixture, AnEventPropertyEndsTheObject) {
    TFxnServiceDebugLogging log;
    TFxnServiceXml xml;
    xml.SetDebugLogging(&log);
    Sample sample;
    sample.withEvent = true;
    TFxnXmlNode root("Sample");
    xml.SerializeObject(&sample, root);
    // An ASSERT, because the next line reads the first child and needs it to exist.
    ASSERT_EQ(root.Children().size(), 1u);
    EXPECT_EQ(root.Children()[0]->Name(), "Count");
    xml.SerializeObject(nullptr, root);
    // Read while the logging object is still alive, so the messages must have reached the file by
    // now.
    const QString text = logText();
    EXPECT_TRUE(text.contains("Skipping filtered property \"OnClick\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("Can't serialize a nil object"));
}
