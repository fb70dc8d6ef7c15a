// The date and time format dialog: its rules on a record, the dialog's questions, and the project
// options' "Customize..." over a real project.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "../shell-main/MainFixture.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "data/client/Fxn.Data.ProjectsMetaEx.h"
#include "shell/options/fr_Cli_ProjectOptions.h"
#include "shell/editor/w_Cli_DateTimeFormat.h"

using namespace fxn;

namespace {

// A Tuesday, with day, month, hour, minute and second all below ten except the hour, so that the
// names and the leading zeros can be checked.
const QDateTime kFixed(QDate(2024, 3, 5), QTime(14, 7, 9));

// Only Date and DayLong are set, which are the fields 1 and 4 of the logic and of the dialog's
// edits; the other fields stay empty.
TFxnProjectDateTimeFormat sample() {
    TFxnProjectDateTimeFormat f;
    f.Date = QStringLiteral("dd/mm/yyyy");
    f.DayLong = QStringLiteral("dddd");
    return f;
}

const TFxnLocaleDateTimeFormats kLocale{"d/m/yyyy", "dddd, d mmmm yyyy", "hh:nn", "hh:nn:ss"};

}  // namespace

TEST(DateTimeFormatLogic, PreviewsInTheProjectLanguage) {
    // The last argument supplies the current time, which makes the previews independent of the day
    // the test runs.
    const TFxnDateTimeFormatLogic german(sample(), false, QLocale(QLocale::German), kLocale,
                                         [] { return kFixed; });
    EXPECT_EQ(german.Preview(4), QStringLiteral("Dienstag"));
    // "/" is the locale's date separator.
    EXPECT_EQ(german.Preview(1), QStringLiteral("05.03.2024"));
    // An index of -1 stands for no field chosen and gives the hint instead of a preview.
    EXPECT_EQ(german.Preview(-1), QStringLiteral("Click a value to preview"));
    const TFxnDateTimeFormatLogic english(sample(), false, QLocale(QLocale::English), kLocale,
                                          [] { return kFixed; });
    EXPECT_EQ(english.Preview(4), QStringLiteral("Tuesday"));
}

TEST(DateTimeFormatLogic, ResetByMode) {
    TFxnDateTimeFormatLogic project(sample(), false, QLocale::c(), kLocale);
    EXPECT_TRUE(project.ResetAsks());
    EXPECT_TRUE(project.Placeholder().isEmpty());
    project.Reset();
    // In field order. The entries 1, 2, 7 and 8 are the locale's formats, and entry 0 joins its
    // short date and short time: "d/m/yyyy" and "hh:nn" give "d/m/yyyy hh:nn". The others are
    // fixed single parts of a date.
    const QStringList expected{
        "d/m/yyyy hh:nn", "d/m/yyyy", "dddd, d mmmm yyyy", "dd", "dddd", "mm",
        "mmmm",           "hh:nn",    "hh:nn:ss",          "yy", "yyyy"};
    for (int i = 0; i < TFxnDateTimeFormatLogic::kFieldCount; ++i)
        EXPECT_EQ(project.Value(i), expected[i]) << i;
    EXPECT_TRUE(project.Modified());
    // With overrides an empty field means that the default applies. Reset therefore clears the
    // fields instead of filling them, and does so without asking.
    TFxnDateTimeFormatLogic overrides(sample(), true, QLocale::c(), kLocale);
    EXPECT_FALSE(overrides.ResetAsks());
    EXPECT_EQ(overrides.Placeholder(), QStringLiteral("<use default value>"));
    overrides.Reset();
    for (int i = 0; i < TFxnDateTimeFormatLogic::kFieldCount; ++i)
        EXPECT_TRUE(overrides.Value(i).isEmpty()) << i;
    // An unchanged value does not count as a change.
    TFxnDateTimeFormatLogic same(sample(), false, QLocale::c(), kLocale);
    same.SetValue(1, QStringLiteral("dd/mm/yyyy"));
    EXPECT_FALSE(same.Modified());
    EXPECT_EQ(TFxnDateTimeFormatLogic::VariableIds().size(), 11);
}

namespace {

class DateTimeDialog : public shelltest::MainWindow {
protected:
    // Runs the dialog; act works on it once it is up.
    bool run(TFxnProjectDateTimeFormat& f, bool overrides,
             std::function<void(TwinDateTimeFormat&)> act) {
        TwinDateTimeFormat dialog(window.get(), QLocale::c(), kLocale);
        // Registered before the dialog is run, since EditDateTimeFormat returns only after the
        // dialog has closed. Each act must therefore end by closing it, through OK or through a
        // reject() that is not cancelled.
        shelltest::whenModal([act](QWidget* w) {
            auto* d = qobject_cast<TwinDateTimeFormat*>(w);
            ASSERT_NE(d, nullptr);
            act(*d);
        });
        return dialog.EditDateTimeFormat(f, overrides);
    }
};

}  // namespace

TEST_F(DateTimeDialog, CancelAndTheSaveQuestion) {
    // result is what EditDateTimeFormat returns, and date is the Date of the record afterwards.
    // Yes hands back the cleared field; No leaves the record as it was.
    struct Case {
        bool edit;
        int answer;  // to the save question; -1: none asked
        bool result;
        const char* date;
    } cases[] = {
        {false, -1, false, "dd/mm/yyyy"},
        {true, mrYes, true, ""},
        {true, mrNo, false, "dd/mm/yyyy"},
    };
    for (const Case& c : cases) {
        shown.clear();
        answers.clear();
        // No answer is queued for -1, as closing an unchanged dialog asks nothing.
        if (c.answer >= 0) answers.push_back(c.answer);
        TFxnProjectDateTimeFormat f = sample();
        const bool result = run(f, true, [&](TwinDateTimeFormat& d) {
            if (c.edit) d.Edits[1]->clear();
            d.reject();
        });
        EXPECT_EQ(result, c.result) << c.answer;
        EXPECT_EQ(f.Date, QString::fromLatin1(c.date)) << c.answer;
        EXPECT_EQ(shown.size(), c.answer >= 0 ? 1u : 0u) << c.answer;
    }
    // Cancel keeps the dialog open with the edits; OK then hands them back.
    answers = {mrCancel};
    TFxnProjectDateTimeFormat f = sample();
    bool stillOpen = false;
    EXPECT_TRUE(run(f, false, [&](TwinDateTimeFormat& d) {
        // Field 3 is Day, which the sample leaves empty, so this is a change and reject() asks
        // whether to save.
        d.Edits[3]->setText(QStringLiteral("d"));
        d.reject();
        // Noted between the cancelled close and OK, because the dialog is gone by the time run()
        // returns.
        stillOpen = d.isVisible();
        d.btnOK->click();
    }));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(f.Day, QStringLiteral("d"));
}

TEST_F(DateTimeDialog, ResetAsksInProjectModeOnly) {
    answers = {mrYes};
    TFxnProjectDateTimeFormat f = sample();
    EXPECT_TRUE(run(f, false, [&](TwinDateTimeFormat& d) {
        d.btnReset->click();
        EXPECT_EQ(d.Edits[0]->text(), QStringLiteral("d/m/yyyy hh:nn"));
        d.Edits[0]->setFocus();
        d.btnOK->click();
    }));
    // The single question is the one about the reset; OK stores without asking.
    EXPECT_EQ(shown.size(), 1u);
    // The sample has no Year, so the value comes from the reset (field 9).
    EXPECT_EQ(f.Year, QStringLiteral("yy"));
    shown.clear();
    f = sample();
    EXPECT_TRUE(run(f, true, [&](TwinDateTimeFormat& d) {
        d.btnReset->click();
        EXPECT_EQ(d.Edits[1]->placeholderText(), QStringLiteral("<use default value>"));
        d.btnOK->click();
    }));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(f.Date.isEmpty());
}

TEST_F(DateTimeDialog, CustomizeStoresTheFormatsAndInvalidatesTheVariables) {
    newProjectWithTopics("Dates", {"One"});
    auto& events = container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
    QStringList invalidated;
    // The handler writes to a local list by reference, hence its removal at the end of the test.
    auto proc = events.OnLibraryItemCacheInvalidationNeeded().Add(
        [&](const QStringList& ids) { invalidated = ids; });
    auto* options = qobject_cast<TfrmProjectOptions*>(window->FrameForRole("projectoptions"));
    ASSERT_NE(options, nullptr);
    auto* link = options->findChild<QLabel*>(QStringLiteral("lblDateTimeFormatCustomize"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isEnabled());
    shelltest::whenModal([](QWidget* w) {
        auto* d = qobject_cast<TwinDateTimeFormat*>(w);
        ASSERT_NE(d, nullptr);
        d->Edits[9]->setText(QStringLiteral("yyyy!"));
        d->btnOK->click();
    });
    // Emitting the signal stands for a click on the link. It would get through on a disabled label
    // too, so the label is checked to be enabled first.
    emit link->linkActivated(QStringLiteral("#"));
    EXPECT_EQ(connection->ProjectsMetaEx().GetProjectDateTimeFormat().Year,
              QStringLiteral("yyyy!"));
    // Changing the year alone still invalidates the variables of all the fields, in the order of
    // VariableIds().
    EXPECT_EQ(invalidated, TFxnDateTimeFormatLogic::VariableIds());
    events.OnLibraryItemCacheInvalidationNeeded().Remove(proc);
}
