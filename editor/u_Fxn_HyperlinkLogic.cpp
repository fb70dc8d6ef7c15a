// The hyperlink dialog's rules.
#include "editor/u_Fxn_HyperlinkLogic.h"

#include "core/base/u_Fxn_Utils.h"
#include "editor/u_Fxn_EditorHelper.h"

namespace fxn {

// Turns a stored link string into the state of a dialog and, on OK, turns that state back into a
// string. Present unpacks the target and fills the fields of one page, TargetChosen lets the
// displayed text follow a choice, and Validate checks only the page that is current before packing
// the result. The two switches mirror each other, so a new kind of link or a new parameter needs a
// case in both. Present must run first for each link, since it also withdraws an earlier
// ClearLink.
void TFxnHyperlinkLogic::Present(bool anInsertNew, const QString& aText, const QString& aTarget) {
    InsertNew = anInsertNew;
    // The words selected for a new link are its text: a chosen target leaves them.
    UserEditedText = !anInsertNew || !aText.isEmpty();
    TextEnabled = anInsertNew;
    Text = aText;
    CanClear = !anInsertNew;
    Page = TPage::Topic;
    FTarget = aTarget;
    FCleared = false;
    // With no target the topic page stays selected, and CanClear keeps the value set above: false
    // for a new link, true for an existing one.
    if (aTarget.isEmpty()) return;
    CanClear = true;
    const TFxnHyperlinkInfo info = TFxnEditorHelper::GetHyperlinkInfoFromString(aTarget);
    switch (info.Kind) {
        case TFxnHyperlinkKind::hlkTopic:
            Page = TPage::Topic;
            TopicId = info.Param1;
            Anchor = info.Param2;
            break;
        case TFxnHyperlinkKind::hlkNavigation: {
            Page = TPage::Navigation;
            // Lower-casing lets a stored "Previous" match the table. Validate later writes the
            // lower-case form back.
            const QString which = info.Param1.toLower();
            static const char* const kNames[] = {"default", "first",    "last",
                                                 "parent",  "previous", "next"};
            // Cleared before the search, so an unknown name leaves no button chosen and Validate
            // answers with kNoNavigation.
            Navigation.clear();
            for (const char* name : kNames)
                if (which == QLatin1String(name)) Navigation = which;
            // The flag counts only beside its own direction: "next" with "Sibling" sets
            // NextSibling, while "first" with "sibling" sets neither.
            const bool sibling = info.Param2.toLower() == QLatin1String("sibling");
            PreviousSibling = Navigation == QLatin1String("previous") && sibling;
            NextSibling = Navigation == QLatin1String("next") && sibling;
            break;
        }
        case TFxnHyperlinkKind::hlkInternetMail:
            Page = TPage::Internet;
            // Mail and web links share one kind, so the address itself decides which half of the
            // page is filled.
            Email = IsValidMailtoLink(info.Param1);
            if (Email) {
                // Drops the seven characters of "mailto:"; Validate puts them back.
                EmailAddress = info.Param1.mid(7);
                EmailSubject = info.Param2;
            } else {
                Url = info.Param1;
                NewWindow = info.Param2.toLower() == QLatin1String("blank");
            }
            break;
        case TFxnHyperlinkKind::hlkFile:
            Page = TPage::File;
            FilePath = info.Param1;
            Relative = info.Param2.toLower() == QLatin1String("relative");
            break;
        case TFxnHyperlinkKind::hlkCounter:
            Page = TPage::Counter;
            CounterId = info.Param1;
            break;
    }
}

void TFxnHyperlinkLogic::TargetChosen(const QString& aCaption) {
    // An existing link has TextEnabled false, so choosing another target never changes its text.
    if (!UserEditedText && TextEnabled) Text = aCaption;
}

bool TFxnHyperlinkLogic::IsRefusedAddress(const QString& anAddress) {
    // Trimming and ignoring case catch a form such as "  JavaScript:". Only the start is compared,
    // so "data:" further inside an address is accepted.
    const QString t = anAddress.trimmed();
    for (const char* scheme : {"javascript:", "vbscript:", "data:"})
        if (t.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return true;
    return false;
}

QString TFxnHyperlinkLogic::Validate() {
    // A cleared link skips all page checks. The empty return means OK, and the empty target tells
    // the caller that the link is gone.
    if (FCleared) {
        FTarget.clear();
        return {};
    }
    Text = Text.trimmed();
    // Existing links may have an empty text, because their text can't be edited here.
    if (TextEnabled && Text.isEmpty()) return QLatin1String(kEmptyText);
    // Filled locally, so a refused page leaves FResult and FTarget as they were.
    TFxnHyperlinkInfo r;
    // Blanks only count as empty: a link to nothing is refused with the page's message.
    switch (Page) {
        case TPage::Topic:
            if (TopicId.isEmpty() || TopicId == QLatin1String(kRootParentId) ||
                TopicId == QLatin1String(kRootTopicId))
                return QLatin1String(kNoTopic);
            r.Kind = TFxnHyperlinkKind::hlkTopic;
            r.Param1 = TopicId;
            r.Param2 = Anchor;
            break;
        case TPage::Navigation:
            if (Navigation.isEmpty()) return QLatin1String(kNoNavigation);
            r.Kind = TFxnHyperlinkKind::hlkNavigation;
            r.Param1 = Navigation;
            // Each box is stored only with its own direction: with "previous" chosen, a ticked
            // NextSibling is dropped.
            if ((Navigation == QLatin1String("previous") && PreviousSibling) ||
                (Navigation == QLatin1String("next") && NextSibling))
                r.Param2 = QStringLiteral("sibling");
            break;
        case TPage::Internet:
            r.Kind = TFxnHyperlinkKind::hlkInternetMail;
            if (Email) {
                if (EmailAddress.trimmed().isEmpty()) return QLatin1String(kEmptyEmail);
                r.Param1 = (QStringLiteral("mailto:") + EmailAddress).trimmed();
                r.Param2 = EmailSubject;
            } else {
                if (Url.trimmed().isEmpty()) return QLatin1String(kEmptyUrl);
                r.Param1 = Url.trimmed();
                if (NewWindow) r.Param2 = QStringLiteral("blank");
            }
            // Placed after both branches, but a mail address already starts with "mailto:" here,
            // so in practice this check refuses web addresses only.
            if (IsRefusedAddress(r.Param1)) return QLatin1String(kRefusedAddress);
            break;
        case TPage::File:
            if (FilePath.trimmed().isEmpty()) return QLatin1String(kEmptyFile);
            // The raw path can be passed because IsRefusedAddress trims its own copy.
            if (IsRefusedAddress(FilePath)) return QLatin1String(kRefusedAddress);
            r.Kind = TFxnHyperlinkKind::hlkFile;
            r.Param1 = FilePath.trimmed();
            if (Relative) r.Param2 = QStringLiteral("relative");
            break;
        case TPage::Counter:
            if (CounterId.trimmed().isEmpty()) return QLatin1String(kEmptyCounter);
            r.Kind = TFxnHyperlinkKind::hlkCounter;
            r.Param1 = CounterId.trimmed();
            break;
    }
    // Reached only when the page passed its checks, so Result() and Target() change together and
    // describe the same link.
    FResult = r;
    FTarget = TFxnEditorHelper::SetHyperlinkInfoToString(r);
    return {};
}

}  // namespace fxn
