// Facts of every project, for the server that writes them and the program that reads them: the
// fixed ids of the root topic, the root keyword, the root library item, the parent id the three
// roots carry (it names no row and ends every parent chain) and the default status (it cannot be
// deleted); the ids and captions of the built-in variables; the kinds of a topic.
#pragma once

namespace fxn {

inline constexpr char kFxnRootTopicId[] = "923BBCA384CB4BD1B935C8C7AA8AB7CC";
inline constexpr char kFxnRootKeywordId[] = "C674637898DE49E3BB4167F6BFCE2FEB";
inline constexpr char kFxnRootLibraryItemId[] = "0DD8935649914C1C90BDAF93AE2E51BF";
inline constexpr char kFxnRootsParentId[] = "B83B441ACA1447F09375D76FE462A435";
inline constexpr char kFxnDefaultStatusId[] = "921423C5A2124942A3A5AD9457115AB4";

// The built-in variables: every project holds each as a system variable, a library item of a
// fixed id; their captions, in the order a new project lists them.
inline constexpr char kFxnProjectTitleVariableId[] = "B9235B49A5C64DEEAD6502F78F73EC3D";
inline constexpr char kFxnProjectCopyrightVariableId[] = "AC51F826D7DC46FE87CA564F5541A6B7";
inline constexpr char kFxnProjectAuthorVariableId[] = "CF7150479D3B46889E6D1C41742D7173";
inline constexpr char kFxnProjectVersionVariableId[] = "EEAE286DB25D4A9AB26A596ED5E76F39";
inline constexpr char kFxnProjectSummaryVariableId[] = "3F8D1A5F6D97428C86FFC2BF75EA047C";
inline constexpr char kFxnProjectCommentVariableId[] = "76216A9BE275454EA7B940F39655BE9E";
inline constexpr char kFxnDateVariableId[] = "6B1CCA8480784B0DA83E2D173605ACEC";
inline constexpr char kFxnDateLongVariableId[] = "8A6A46D3C9D34B558D829A3EBDF9440D";
inline constexpr char kFxnDayVariableId[] = "AE9B94E597074036869BD4F5F6E43ED5";
inline constexpr char kFxnDayLongVariableId[] = "476707ED1F624EE48FF896D15DD5211A";
inline constexpr char kFxnMonthVariableId[] = "3E656C47DBA342D8B1459F4A62A38956";
inline constexpr char kFxnMonthLongVariableId[] = "D0BCC520090046CB9857363166EEB75C";
inline constexpr char kFxnCurrentDateTimeVariableId[] = "48024B1A532C487987F5A4AC6F9F5148";
inline constexpr char kFxnCurrentPageNumberVariableId[] = "F8E10321CC6B4D6D981EB13776E2AA16";
inline constexpr char kFxnTotalPagesVariableId[] = "0A564A207AD24A2C8FA189CD7D5094E5";
inline constexpr char kFxnTimeVariableId[] = "CA58D6C455B54579BB715B5963A94A82";
inline constexpr char kFxnTimeLongVariableId[] = "BF107718A22A4A838A8BCBFB6939F484";
inline constexpr char kFxnTopicTitleVariableId[] = "28B12790AD814335B259D5BF8DC67AD1";
inline constexpr char kFxnYearVariableId[] = "7F954CA9E198407099F1CF5A85D20F09";
inline constexpr char kFxnYearLongVariableId[] = "09911E0E49C44D75A706105FB8797E5A";

struct TFxnBuiltInVariableId {
    const char* Id;
    const char* Caption;
};
inline constexpr TFxnBuiltInVariableId kFxnBuiltInVariableIds[] = {
    {kFxnProjectTitleVariableId, "Project Title"},
    {kFxnProjectCopyrightVariableId, "Project Copyright"},
    {kFxnProjectAuthorVariableId, "Project Author"},
    {kFxnProjectVersionVariableId, "Project Version"},
    {kFxnProjectSummaryVariableId, "Project Summary"},
    {kFxnProjectCommentVariableId, "Project Comment"},
    {kFxnDateVariableId, "Date"},
    {kFxnDateLongVariableId, "Date - long"},
    {kFxnDayVariableId, "Day"},
    {kFxnDayLongVariableId, "Day - long"},
    {kFxnMonthVariableId, "Month"},
    {kFxnMonthLongVariableId, "Month - long"},
    {kFxnCurrentDateTimeVariableId, "Current Date/Time"},
    {kFxnCurrentPageNumberVariableId, "Current Page Number"},
    {kFxnTotalPagesVariableId, "Total Number of Pages"},
    {kFxnTimeVariableId, "Time"},
    {kFxnTimeLongVariableId, "Time - long"},
    {kFxnTopicTitleVariableId, "Topic Title"},
    {kFxnYearVariableId, "Year"},
    {kFxnYearLongVariableId, "Year - long"},
};

// What a topic is, as its "kind" field stores it.
enum class TFxnTopicKind : int {
    Normal = 0,  // a topic with its own content
    Empty = 1,   // a chapter without content
    Url = 2,     // shows an external address
    File = 3,    // includes an external file when generated
};

// The kind of a stored value; a value outside the four kinds (or -1, no topic) stays itself and
// equals none of them.
constexpr TFxnTopicKind FxnTopicKindOf(int aValue) {
    return static_cast<TFxnTopicKind>(aValue);
}
constexpr int FxnTopicKindValue(TFxnTopicKind aKind) {
    return static_cast<int>(aKind);
}

}  // namespace fxn
