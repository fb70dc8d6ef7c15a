// The rules of the hyperlink dialog, without widgets: which page a stored link opens on and what
// its boxes show, the displayed text following the chosen target, and on OK the message that
// keeps the dialog open or the link's information string.
#pragma once

#include <QString>

#include "core/Fxn.Types.Uri.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

class TFxnHyperlinkLogic {
public:
    // The pages, in the order of the "Link to..." gallery.
    enum class TPage { Topic, Navigation, Internet, File, Counter };

    // The two fixed ids of the topic tree's top rows, which are no link target.
    static constexpr const char* kRootParentId = kFxnRootsParentId;
    static constexpr const char* kRootTopicId = kFxnRootTopicId;

    static constexpr const char* kEmptyText =
        "The displayed text field is empty. Please enter a text to be displayed for the new link.";
    static constexpr const char* kNoTopic =
        "No topic or invalid topic selection. Please select a topic to link to.";
    static constexpr const char* kNoNavigation =
        "No navigation option has been selected. Please select a navigation item.";
    static constexpr const char* kEmptyUrl =
        "The Internet link provided is empty. Please specify an Internet link.";
    static constexpr const char* kEmptyEmail =
        "The e-mail address provided is empty. Please specify an e-mail address.";
    static constexpr const char* kEmptyFile =
        "The file path specified is empty. Please specify a file path.";
    static constexpr const char* kEmptyCounter =
        "The counter ID specified is empty. Please specify a counter ID.";
    static constexpr const char* kRefusedAddress = "This kind of target is not allowed.";

    // Reads a link for the dialog: a new one (the displayed text typed by the author) or an
    // existing one (its text shown, not editable); a non-empty target picks the page and fills it.
    void Present(bool anInsertNew, const QString& aText, const QString& aTarget);

    // A target chosen on a page (a topic's caption, a navigation button's caption, an address or
    // path typed): the displayed text follows until the author types into it.
    void TargetChosen(const QString& aCaption);
    void TextTyped() { UserEditedText = true; }

    // OK: the message that keeps the dialog open, else empty and Target() holds the new link.
    QString Validate();
    // "Clear link" confirmed: the link goes.
    void ClearLink() {
        FTarget.clear();
        FCleared = true;
    }

    QString Target() const { return FTarget; }
    bool Cleared() const { return FCleared; }
    const TFxnHyperlinkInfo& Result() const { return FResult; }

    // Addresses that would run a script or carry a document.
    static bool IsRefusedAddress(const QString& anAddress);

    TPage Page = TPage::Topic;
    bool InsertNew = true;
    bool TextEnabled = true;
    bool UserEditedText = false;
    bool CanClear = false;
    QString Text;
    // Topic page: the chosen topic's id and the anchor (empty: none).
    QString TopicId;
    QString Anchor;
    // Navigation page: "default", "first", "last", "parent", "previous", "next" or empty.
    QString Navigation;
    bool PreviousSibling = false;
    bool NextSibling = false;
    // Internet page.
    bool Email = false;
    QString Url;
    bool NewWindow = false;
    QString EmailAddress;
    QString EmailSubject;
    // File and counter pages.
    QString FilePath;
    bool Relative = false;
    QString CounterId;

private:
    QString FTarget;
    bool FCleared = false;
    TFxnHyperlinkInfo FResult;
};

}  // namespace fxn
