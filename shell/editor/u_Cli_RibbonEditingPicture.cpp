// The rules of the ribbon's picture tools.
#include "shell/editor/u_Cli_RibbonEditingPicture.h"

#include <algorithm>

namespace fxn {

namespace {

// The alignment commands by vertical alignment: base line, middle of the base line, line top,
// line bottom, line middle, left side, right side.
const char* const kAlignActions[TFxnPictureToolsLogic::kAlignCount] = {
    "actnPictureAlignBaseLine", "actnPictureMiddle", "actnPictureAbsTop", "actnPictureAbsBottom",
    "actnPictureAbsMiddle",     "actnPictureLeft",   "actnPictureRight"};

}  // namespace

// Tells whether the tools must be refilled: true for a different picture, or for the same one with
// changed values. Null clears the remembered item but returns false, so coming back to the same
// picture afterwards fills the tools again.
bool TFxnPictureToolsLogic::Enter(const void* anItem, const TFxnPictureToolsValues& aValues) {
    if (anItem == FShown && (!anItem || aValues == FShownValues)) return false;
    FShown = anItem;
    FShownValues = aValues;
    return anItem != nullptr;
}

// The caller may use aWritten only on true: it stays unset on the early returns, yet is set when
// the value merely equals the picture's current one.
bool TFxnPictureToolsLogic::Accepts(TBox aBox, int aValue, const TFxnPictureToolsValues& aPicture,
                                    int& aWritten) const {
    // Values put into the boxes while filling must not come back as edits of the picture.
    if (FFilling) return false;
    int current = 0;
    switch (aBox) {
        case TBox::Width:
        case TBox::Height:
            if (aValue < 0) return false;
            aWritten = aValue;
            current = aBox == TBox::Width ? aPicture.Width : aPicture.Height;
            break;
        case TBox::Padding:
        case TBox::MarginLeftRight:
        case TBox::MarginTopBottom:
            // Unlike a negative size, which is refused, a negative distance is clamped: -3 becomes
            // 0, and counts as a change only if the picture has another value.
            aWritten = std::max(0, aValue);
            current = aBox == TBox::Padding           ? aPicture.Padding
                      : aBox == TBox::MarginLeftRight ? aPicture.MarginLeftRight
                                                      : aPicture.MarginTopBottom;
            break;
        case TBox::AltText:
            return false;
    }
    return aWritten != current;
}

bool TFxnPictureToolsLogic::AcceptsAltText(const QString& aText,
                                           const TFxnPictureToolsValues& aPicture) const {
    return !FFilling && aText != aPicture.AltText;
}

QString TFxnPictureToolsLogic::AlignAction(int aVAlign) {
    if (aVAlign < 0 || aVAlign >= kAlignCount) return {};
    return QLatin1String(kAlignActions[aVAlign]);
}

// The reverse of AlignAction over the same table, so index 2 gives "actnPictureAbsTop" and that
// name gives 2; unknown names give -1.
int TFxnPictureToolsLogic::AlignOf(const QString& anActionName) {
    for (int i = 0; i < kAlignCount; ++i)
        if (anActionName == QLatin1String(kAlignActions[i])) return i;
    return -1;
}

TFxnPictureToolsValues TFxnPictureToolsLogic::ResetValues(const TMetaLookup& aMeta) {
    // A stored number that cannot be read, or is negative, counts as missing.
    auto number = [&aMeta](const char* aKey, int aDefault) {
        // An empty lookup function cannot be called, so it yields the defaults.
        if (!aMeta) return aDefault;
        bool ok = false;
        // The default goes in as the lookup's fallback text; "12px", "-5" or an overflowing number
        // also ends at the default.
        const int value =
            aMeta(QLatin1String(aKey), QString::number(aDefault)).trimmed().toInt(&ok);
        return ok && value >= 0 ? value : aDefault;
    };
    TFxnPictureToolsValues v;
    v.AltText = aMeta ? aMeta(QStringLiteral("defaultalttext"), QString()) : QString();
    v.Width = number("defaultwidth", 0);
    v.Height = number("defaultheight", 0);
    v.VAlign = number("defaultalign", 0);
    // Only the upper bound needs a check, as number() never returns a negative here; a stored 7
    // becomes 0.
    if (v.VAlign >= kAlignCount) v.VAlign = 0;
    v.Padding = number("defaultpadding", 1);
    v.MarginLeftRight = number("defaultmarginleftright", 0);
    v.MarginTopBottom = number("defaultmargintopbottom", 0);
    return v;
}

}  // namespace fxn
