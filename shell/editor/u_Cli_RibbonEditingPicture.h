// The rules of the picture tools on the ribbon's "Format" tab: what the boxes show for a picture,
// when they are filled again, what a box's change writes, which alignment command stands for
// which alignment, and the values the reset commands put back. No widgets: TFxnRibbonEditing
// binds it to the boxes and the commands.
#pragma once

#include <QString>
#include <functional>

namespace fxn {

// What the picture tools show of one picture (lengths in the document's pixels).
struct TFxnPictureToolsValues {
    int Width = 0, Height = 0;
    int Padding = 0, MarginLeftRight = 0, MarginTopBottom = 0;
    QString AltText;
    int VAlign = 0;  // 0 base line .. 6 right side, as the alignment commands
    bool operator==(const TFxnPictureToolsValues&) const = default;
};

class TFxnPictureToolsLogic {
public:
    // The boxes of the tools.
    enum class TBox { Width, Height, Padding, MarginLeftRight, MarginTopBottom, AltText };
    // The vertical alignments of the seven alignment commands, in their order.
    static constexpr int kAlignCount = 7;

    // The caret entered a picture with these values (none: no picture). True when the tools
    // must be filled again: another picture than the one shown last, or the same one changed
    // since (resized by its handles, say). The same picture entered again as it was keeps what
    // the boxes hold.
    bool Enter(const void* anItem, const TFxnPictureToolsValues& aValues);
    // The picture shown last is forgotten (the document was reloaded or undone): the next
    // Enter fills the tools whatever it is.
    void Forget() { FShown = nullptr; }
    const void* Shown() const { return FShown; }
    // The values shown, after the program filled the boxes again.
    void Shows(const TFxnPictureToolsValues& aValues) { FShownValues = aValues; }

    // While the program fills the boxes their changes write nothing back.
    class TFilling {
    public:
        explicit TFilling(TFxnPictureToolsLogic& aLogic) : FLogic(aLogic), FWas(aLogic.FFilling) {
            FLogic.FFilling = true;
        }
        ~TFilling() { FLogic.FFilling = FWas; }
        TFilling(const TFilling&) = delete;
        TFilling& operator=(const TFilling&) = delete;

    private:
        TFxnPictureToolsLogic& FLogic;
        bool FWas;
    };
    bool Filling() const { return FFilling; }

    // What a box's new value writes to the picture: false when nothing is written (the tools
    // are being filled, or the value is what the picture has). Spacing and margins below 0 are
    // written as 0; a width or height below 0 is refused (0 is the picture's own size).
    bool Accepts(TBox aBox, int aValue, const TFxnPictureToolsValues& aPicture,
                 int& aWritten) const;
    bool AcceptsAltText(const QString& aText, const TFxnPictureToolsValues& aPicture) const;

    // The command of an alignment (empty for a value outside 0..6), and back (-1 for a name
    // that is no alignment command).
    static QString AlignAction(int aVAlign);
    static int AlignOf(const QString& anActionName);

    // The values the reset commands put back. From the picture's library item: its stored
    // defaults, read through aMeta (key, default); a missing value gives the default (width and
    // height 0, the picture's own size; padding 1; the rest 0 or empty). "To original": the
    // fixed defaults, whatever the item stores.
    using TMetaLookup = std::function<QString(const QString& aKey, const QString& aDefault)>;
    static TFxnPictureToolsValues ResetValues(const TMetaLookup& aMeta);
    static TFxnPictureToolsValues OriginalValues() { return ResetValues({}); }

private:
    const void* FShown = nullptr;
    TFxnPictureToolsValues FShownValues;
    bool FFilling = false;
};

}  // namespace fxn
