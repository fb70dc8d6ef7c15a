// Script cases per family against a real project: each script runs through a host with the whole
// API and prints what it checks.
#include "ApiFixture.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Each row holds a test name, a script and the text it must print. The adjacent literals join into
// one line without breaks, so every piece needs its own separators, and a line comment in a script
// would swallow the rest. Results may be worked out from the new project: in
// TagsSystemListAndCount nine system tags plus 'mine' give 9 for the difference, 1 without system
// tags and 10 in all. In SearchIndexCountsWordsOnce, 'Abc abc xy' gives 'abc',[[0,2]]: entry 0 of
// the topic list, found twice regardless of case, while 'xy' is left out.
const ScriptCase kCases[] = {
    // Construction and unbound globals.
    {"CreateIsRefused", "try TFxnTopics.Create; except on E: Exception do Print(E.Message); end;",
     "This object can't be created from script. Use global instance instead."},
    {"CreateIsInheritedByTopicsKeywordsEx",
     "try TFxnTopicsKeywordsEx.Create; except on E: Exception do Print(E.Message); end;",
     "This object can't be created from script. Use global instance instead."},
    {"UtilsWorkWithoutNativeObject",
     "Print(FxnUtils.HTMLEncode('<a>') + '|' + IntToStr(FxnUtils.HexToTColor('#FF0000')) + '|' +"
     " IntToStr(FxnUtils.HexToTColor('FF0000')) + '|' + IntToStr(FxnUtils.HexToTColor('zz')));",
     "&lt;a&gt;|255|255|0"},
    {"UtilsColourOverloads",
     "Print(FxnUtils.TColorToHex(255) + '|' + FxnUtils.TColorToHex('255') + '|' +"
     " FxnUtils.TColorToHex('red'));",
     "FF0000|FF0000|000000"},
    {"UtilsEscapeAndFilter",
     "Print(FxnUtils.HTMLEscape('<a href=\"x\">') + '|' +"
     " FxnUtils.FilterAlphaNumericString('a_b c-d'));",
     "&lt;a href=&quot;x&quot;&gt;|a_bcd"},
    // Projects.
    {"ProjectPropertiesRoundTrip",
     "FxnProjects.SetProjectTitle('My help'); FxnProjects.SetProjectAuthor('Ann');"
     "Print(FxnProjects.GetProjectTitle + '|' + FxnProjects.GetProjectAuthor + '|' +"
     " BoolToStr(FxnProjects.GetProjectIsOpen));",
     "My help|Ann|True"},
    {"SettingsRecordIsACopy",
     "FxnProjects.SetProjectTitle('T1'); var s := FxnProjectsEx.GetProjectSettings;"
     "s.Title := 'T2'; Print(FxnProjects.GetProjectTitle + '|');"
     "FxnProjectsEx.SetProjectSettings(s); Print(FxnProjects.GetProjectTitle);",
     "T1|T2"},
    {"ProjectMetaListMissingKeyIsEmpty",
     "var l := FxnProjectsMeta.GetItemMetaListValue(FxnProjects.GetProjectId, 'none');"
     "Print(IntToStr(l.Count)); l.Free;",
     "0"},
    {"ProjectMetaValues",
     "var id := FxnProjects.GetProjectId; FxnProjectsMeta.SetItemMetaIntValue(id, 'n', -7);"
     "FxnProjectsMeta.SetItemMetaBoolValue(id, 'b', True);"
     "Print(IntToStr(FxnProjectsMeta.GetItemMetaIntValue(id, 'n')) + '|' +"
     " IntToStr(FxnProjectsMeta.GetItemMetaIntValue(id, 'missing')) + '|' +"
     " BoolToStr(FxnProjectsMeta.GetItemMetaBoolValue(id, 'b')));",
     "-7|-1|True"},
    // Builds.
    {"BuildsListAndOrder",
     "var n := Length(FxnBuilds.GetBuildList); var a := FxnBuilds.CreateBuild;"
     "FxnBuilds.SetBuildName(a, 'Alpha'); var b := FxnBuilds.CreateBuild;"
     "FxnBuilds.SetBuildName(b, 'Beta'); var l := FxnBuilds.GetBuildList;"
     "Print(IntToStr(Length(l) - n) + '|' + l[High(l)].Name + '|' +"
     " FxnBuilds.GetBuildWithName('Alpha'));",
     "2|Beta|<a>"},
    {"BuildsFilteredByName",
     "var a := FxnBuilds.CreateBuild; FxnBuilds.SetBuildName(a, 'Alpha');"
     "var b := FxnBuilds.CreateBuild; FxnBuilds.SetBuildName(b, 'Beta');"
     "var only := TStringList.Create; only.Add('Alpha'); only.Add('Beta');"
     "var skip := TStringList.Create; skip.Add('Beta');"
     "var l := FxnBuildsEx.GetBuildListFilteredByName(only, skip);"
     "Print(IntToStr(Length(l)) + l[0].Name + '|' +"
     " IntToStr(Length(FxnBuildsEx.GetBuildListFilteredByName(nil, nil)) -"
     " Length(FxnBuilds.GetBuildList)));",
     "1Alpha|0"},
    {"BuildRecordsAreCopies",
     "var a := FxnBuilds.CreateBuild; FxnBuilds.SetBuildName(a, 'Alpha');"
     "var l := FxnBuilds.GetBuildList; l[High(l)].Name := 'Changed';"
     "Print(FxnBuilds.GetBuildName(a) + '|' + BoolToStr(l[High(l)].Enabled or True));",
     "Alpha|True"},
    {"ConditionAddAlwaysFalseAndNilListIsHarmless",
     "FxnTags.CreateTag('beta'); var l := TStringList.Create;"
     "Print(BoolToStr(FxnBuildsTagsEx.ConditionAdd('beta', l)) + '|' + l.Text);"
     "var none: TStringList; Print(BoolToStr(FxnBuildsTagsEx.ConditionRemove('beta', none)));",
     "False|BETA\r\nFalse"},
    {"StatusIncludedWithoutAssociations",
     "var t := FxnTopics.CreateTopic; var b := FxnBuilds.CreateBuild;"
     "Print(BoolToStr(FxnBuildsStatusEx.IsTopicIncludedInBuild(t, b)) + '|' +"
     " IntToStr(Length(FxnBuildsStatus.GetStatusAssociatedWithBuild(b))));",
     "True|0"},
    // Keywords, library items, statuses, tags.
    {"KeywordListAndProjectKeyword",
     "var k := FxnKeywords.CreateKeyword; var p := FxnKeywords.GetProjectKeyword;"
     "Print(IntToStr(Length(FxnKeywords.GetKeywordList)) + '|' +"
     " BoolToStr(FxnKeywords.GetKeywordList(True)[0].Id = p) + '|' +"
     " BoolToStr(FxnKeywords.DeleteKeyword(p)) + '|' + IntToStr(FxnKeywords.GetKeywordLevel(k)));",
     "1|True|False|1"},
    {"UnknownIdsGiveNeutralResults",
     "Print(IntToStr(FxnLibraryItems.GetItemKind('nope')) + '|' +"
     " IntToStr(FxnLibraryItems.GetItemSource('nope')) + '|' +"
     " IntToStr(FxnStatus.GetStatusColor('nope')) + '|' +"
     " BoolToStr(FxnLibraryItems.GetItemContent('nope') = nil) + '|' +"
     " BoolToStr(FxnLibraryItemsCache.GetItemFromCache('nope') = nil));",
     "-1|-1|0|True|True"},
    {"LibraryItemsListByKinds",
     "var a := FxnLibraryItems.CreateItem; FxnLibraryItems.SetItemKind(a, 5);"
     "FxnLibraryItems.SetItemCaption(a, 'Bvar');"
     "var b := FxnLibraryItems.CreateItem; FxnLibraryItems.SetItemKind(b, 6);"
     "FxnLibraryItems.SetItemCaption(b, 'Acode');"
     "var c := FxnLibraryItems.CreateItem; FxnLibraryItems.SetItemKind(c, 7);"
     "var l := FxnLibraryItems.GetItemList([5, 6]);"
     "Print(IntToStr(Length(l)) + l[0].Caption + l[1].Caption);",
     "2AcodeBvar"},
    {"LibraryItemContentStream",
     "var a := FxnLibraryItems.CreateItem; FxnLibraryItems.SetItemContentFromText(a, 'hello');"
     "var s := FxnLibraryItems.GetItemContent(a); Print(BoolToStr(s.Size >= 5) + '|');"
     "s.Free; Print(FxnLibraryItems.GetItemContentAsText(a));",
     "True|hello"},
    {"TagsSystemListAndCount",
     "var l := FxnTags.GetTagListSystem; Print(l.CommaText + '|');"
     "FxnTags.CreateTag('mine'); Print(IntToStr(FxnTags.GetTagCount(True) -"
     " FxnTags.GetTagCount(False)) + '|' + IntToStr(FxnTags.GetTagCount(False)));"
     "var a := FxnTags.GetTagListAll; var b := FxnTags.GetTagListAll; a.Free;"
     "Print('|' + IntToStr(b.Count));",
     "chm,code,epub,html,markdown,mobi,pdf,qthelp,word|9|1|10"},
    // Topics.
    {"TopicIndexAndHierarchy",
     "var a := FxnTopics.CreateTopic; var b := FxnTopics.CreateTopic;"
     "FxnTopics.MoveTopic(b, a, htamAddChild); var c := FxnTopics.CreateTopic;"
     "FxnTopics.MoveTopic(c, b, htamAddChild);"
     "Print(IntToStr(FxnTopics.GetTopicIndex(a)) + IntToStr(FxnTopics.GetTopicIndex(a, False)) +"
     " '|' + IntToStr(Length(FxnTopics.GetTopicIndexHierarchy(c))) + '|' +"
     " IntToStr(FxnTopics.GetTopicLevel(c)) + IntToStr(FxnTopics.GetTopicLevel('nope')));",
     "01|3|3-1"},
    {"CreateMultipleTopicsCollectsIds",
     "var l := TStringList.Create; l.Add('A'); l.Add(#9'B'); l.Add('C');"
     "var ids := TStringList.Create; FxnTopics.CreateMultipleTopics(l, '', ids);"
     "Print(IntToStr(ids.Count) + '|' + IntToStr(l.Count) + '|' +"
     " FxnTopics.GetTopicCaption(FxnTopics.GetTopicParent(ids[1])) + '|' +"
     " FxnTopics.GetTopicCaption(FxnTopics.GetTopicNextSibbling(ids[0])));",
     "3|3|A|C"},
    {"TopicListWithProjectTopic",
     "FxnTopics.CreateTopic; Print(BoolToStr(FxnTopics.GetTopicList(True)[0].Id ="
     " FxnTopics.GetProjectTopic) + '|' + IntToStr(Length(FxnTopics.GetTopicList)));",
     "True|1"},
    {"TopicContentOutsideAGeneration",
     "var t := FxnTopics.CreateTopic; Print(BoolToStr(FxnTopics.GetTopicContent('nope') = nil) +"
     " '|' + FxnTopics.GetTopicContentAsHtml(t));",
     "True|<!-- This HTML content is not available yet: it is only available when generating an "
     "HTML related documentation. -->"},
    {"HelpIdsStayUnique",
     "var a := FxnTopics.CreateTopic; var b := FxnTopics.CreateTopic;"
     "FxnTopics.SetTopicHelpId(a, 'Intro'); Print(FxnTopics.SetTopicHelpId(b, 'Intro') + '|' +"
     " FxnTopicsEx.FindTopicWithHelpId('Intro1'));",
     "Intro1|<b>"},
    {"TopicTagsAndProperties",
     "var t := FxnTopics.CreateTopic; FxnTags.CreateTag('x');"
     "FxnTopicsTags.AssociateTopicWithTag(t, 'x');"
     "Print(IntToStr(Length(FxnTopicsTags.GetTagsAssociatedWithTopic(t))) + '|' +"
     " BoolToStr(FxnTopicsProperties.SetTopicCustomPropertyValue(t, 'k', 'v')) + '|' +"
     " FxnTopicsProperties.GetTopicCustomPropertyValue(t, 'k'));",
     "1|True|v"},
    {"TopicDatesAreFloats",
     "var t := FxnTopics.CreateTopic; var d := FxnTopics.GetTopicCreationDateTime(t);"
     "Print(BoolToStr(d >= 0));",
     "True"},
    // Generation context and search index.
    {"GeneratorInfoAccessors",
     "FxnGeneratorInfo.CurrentFile := './x/page.html'; FxnGeneratorInfo.CurrentBuildId := ' b ';"
     "Print(FxnGeneratorInfo.CurrentFile + '|' + FxnGeneratorInfo.CurrentBuildId + '|' +"
     " IntToStr(FxnGeneratorInfo.LogErrorCount) + '|' +"
     " IntToStr(Length(FxnGeneratorInfo.GetGeneratedFiles)) + '|' +"
     " BoolToStr(VarIsEmpty(FxnGeneratorInfo.GetCustomSettingValue('none'))));",
     "x/page.html| b |0|0|True"},
    {"TemplateInfoIsACopy",
     "var t := FxnGeneratorInfo.TemplateInfo; t.name := 'changed';"
     "Print(FxnGeneratorInfo.TemplateInfo.name + '|'); FxnGeneratorInfo.TemplateInfo := t;"
     "Print(FxnGeneratorInfo.TemplateInfo.name);",
     "|changed"},
    {"SearchIndexCountsWordsOnce",
     "var t := FxnTopics.CreateTopic; FxnTopics.SetTopicHelpId(t, 'Page');"
     "FxnJsSearchEngine.ClearSearchData; FxnJsSearchEngine.AddSearchData('Abc abc xy', t);"
     "Print(FxnJsSearchEngine.GetJsData);",
     "var aTl=[['Page.html','New%20topic']];var oWl=['abc',[[0,2]]];"
     "window.bSearchDataLoaded=true;"},
    // Words sorted, each word's topics by index, a topic added again merged into one entry.
    {"SearchIndexIsOrderedAndMerged",
     "var t := FxnTopics.CreateTopic; FxnTopics.SetTopicHelpId(t, 'P1');"
     "var u := FxnTopics.CreateTopic; FxnTopics.SetTopicHelpId(u, 'P2');"
     "FxnJsSearchEngine.ClearSearchData; FxnJsSearchEngine.AddSearchData('zeta Beta alpha', t);"
     "FxnJsSearchEngine.AddSearchData('beta zeta', u); FxnJsSearchEngine.AddSearchData('zeta', t);"
     "Print(FxnJsSearchEngine.GetJsData);",
     "var aTl=[['P1.html','New%20topic'],['P2.html','New%20topic']];"
     "var oWl=['alpha',[[0,1]],'beta',[[0,1],[1,1]],'zeta',[[0,2],[1,1]]];"
     "window.bSearchDataLoaded=true;"},
    {"SearchIndexNeverCountsEmptyWords",
     "var t := FxnTopics.CreateTopic; FxnJsSearchEngine.ClearSearchData;"
     "FxnJsSearchEngine.AddSearchData('a,,b', t, 0); var s := FxnJsSearchEngine.GetJsData;"
     "Print(BoolToStr(Pos('''''', s) = 0) + BoolToStr(Pos('''a''', s) > 0));",
     "TrueTrue"},
    {"SearchIndexEmpty", "FxnJsSearchEngine.ClearSearchData; Print(FxnJsSearchEngine.GetJsData);",
     "var aTl=[];var oWl=[];window.bSearchDataLoaded=true;"},
    // Dictionaries of the dictionary manager.
    {"DictionariesListAndNotify",
     "Print(BoolToStr(Length(FxnDictionaries.GetDictionariesList) ="
     " FxnDictionaries.GetDictionariesCount) + '|' +"
     " BoolToStr(FxnDictionaries.EnableDictionary(-5, False)) + '|' +"
     " BoolToStr(FxnDictionaries.NotifyActiveDictionariesChange(nil, False)));",
     "True|False|False"},
    // User interface without a main window.
    {"HeadlessUserInterface",
     "var t := FxnTopics.CreateTopic; FxnTopics.SetTopicHelpId(t, 'Here');"
     "Print(BoolToStr(FxnUI.GetControl(uiTopicEditor) = nil) +"
     " BoolToStr(FxnUI.GetTopicEditorObject = nil) + '|' +"
     " BoolToStr(FxnUI.SetCurrentTopicByHelpId('Nowhere')) +"
     " BoolToStr(FxnUI.SetCurrentTopicByHelpId('Here')) + '|' +"
     " BoolToStr(FxnUI.GetCurrentTopic = t) + '|' + FxnUI.CancelEditTree(uiTreeToc) + '|' +"
     " BoolToStr(FxnUI.SetCurrentTopicAndSelect(t, 1, 2)));",
     "TrueTrue|FalseTrue|True||True"},
    {"ForEachSelectedFindsNoTree",
     "var n := 0; function Count(const aSelectedId: String): Boolean; begin Inc(n); Result :="
     " False; end; FxnUI.ForEachSelectedTopicDo(Count); FxnUI.ForEachSelectedKeywordDo(nil);"
     "Print(IntToStr(n));",
     "0"},
};

// GoogleTest makes a new fixture object for each row, and SetUp gives it a new project and script
// host. That is why rows can expect exact counts, such as one keyword after one CreateKeyword, and
// why their order does not matter. A row must create whatever topics, builds or tags it needs
// itself.
class Families : public ApiFixture, public ::testing::WithParamInterface<ScriptCase> {};

// Runs one row and compares in one of two ways. Plain expectations must match the whole output
// exactly. Expectations with a mark for an id are compared field by field, because the id is not
// known when the table is written. Script failures need no check of their own: a compile or
// runtime error comes back as text with "ERROR: " in it, which then differs from what the row
// expects and appears in the failure message.
TEST_P(Families, ScriptPrintsWhatItChecks) {
    // When a script fails halfway, the result starts with what it had already printed, followed by
    // "ERROR: " and the messages, so the failure message shows how far it got.
    QString out = Run(QString::fromUtf8(GetParam().source));
    // The marks are looked for in the expected text only. A row whose script really prints <a>
    // would therefore switch to the comparison by fields; UtilsWorkWithoutNativeObject expects the
    // encoded form &lt;a&gt; and stays with the exact one.
    QString expected = QString::fromUtf8(GetParam().expected);
    // Ids the script printed stand as <a> and <b> when they are builds or topics found by name.
    if (expected.contains(QLatin1String("<a>")) || expected.contains(QLatin1String("<b>"))) {
        // Both texts are cut at the same separator so that fields can be compared by position. For
        // BuildsListAndOrder the expected text "2|Beta|<a>" gives three fields, and the output
        // gives "2", "Beta" and the id of the build named Alpha. Empty fields are kept by split,
        // so a missing value does not shift the ones after it. A value that itself contains the
        // separator would change the number of fields.
        const QStringList parts = out.split(u'|');
        const QStringList want = expected.split(u'|');
        // This must be an ASSERT, which leaves the test, because the loop below indexes parts with
        // the positions of want. A script that fails before printing anything may yield a single
        // field where three are expected, and reading on would go past the end of the list.
        ASSERT_EQ(parts.size(), want.size()) << out.toStdString();
        for (qsizetype i = 0; i < want.size(); ++i) {
            // Both marks are treated alike: the field has to be 32 characters long, the length of
            // the ids in these rows. A lookup that finds nothing and prints an empty string has
            // length 0 and fails. In HelpIdsStayUnique the expected text "Intro1|<b>" thus checks
            // the first field exactly and the second by its length.
            if (want[i] == QLatin1String("<a>") || want[i] == QLatin1String("<b>"))
                EXPECT_EQ(parts[i].size(), 32) << out.toStdString();
            else
                EXPECT_EQ(parts[i], want[i]) << out.toStdString();
        }
        // The exact comparison below must be skipped for these rows, since the printed id can
        // never equal the three characters of its mark.
        return;
    }
    // Line ends and empty fields count here: ConditionAddAlwaysFalseAndNilListIsHarmless expects
    // the carriage return and line feed that the list's Text puts after BETA, and
    // HeadlessUserInterface expects nothing between two separators. Both sides are converted to
    // std::string so that GoogleTest prints a difference as readable text.
    EXPECT_EQ(out.toStdString(), expected.toStdString());
}

// ValuesIn copies the rows. A copy holds only pointers to string literals, which live as long as
// the program, so the copies stay valid. A new row in the table becomes a test without any change
// here, under a name such as Api/Families.ScriptPrintsWhatItChecks/CreateIsRefused, which can also
// be used in a test filter.
INSTANTIATE_TEST_SUITE_P(Api, Families, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScriptCase>& i) {
                             // Names the test after its row instead of its position, so inserting
                             // a row does not rename the ones behind it. GoogleTest requires these
                             // names to be unique, not empty and made of ASCII letters, digits and
                             // underscores, so the first column of the table has to keep to that.
                             return std::string(i.param.name);
                         });

}  // namespace
