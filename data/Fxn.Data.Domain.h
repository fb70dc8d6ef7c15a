// Facts of every project, for the server that writes them and the program that reads them: the
// fixed ids of the root topic, the root keyword, the root library item, the parent id the three
// roots carry (it names no row and ends every parent chain) and the default status (it cannot be
// deleted); the kinds of a topic.
#pragma once

namespace fxn {

inline constexpr char kFxnRootTopicId[] = "923BBCA384CB4BD1B935C8C7AA8AB7CC";
inline constexpr char kFxnRootKeywordId[] = "C674637898DE49E3BB4167F6BFCE2FEB";
inline constexpr char kFxnRootLibraryItemId[] = "0DD8935649914C1C90BDAF93AE2E51BF";
inline constexpr char kFxnRootsParentId[] = "B83B441ACA1447F09375D76FE462A435";
inline constexpr char kFxnDefaultStatusId[] = "921423C5A2124942A3A5AD9457115AB4";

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
