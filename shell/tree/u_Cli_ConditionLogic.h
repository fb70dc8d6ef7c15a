// The rules of the conditional-section dialog without widgets: the operation chosen ("IF",
// "IF NOT", "ELSE", "END"), the build tags offered (the build kinds first, then the project's
// own tags) and the condition read from and written to a marker (the checked tags, upper-cased,
// joined by "," in the order of the list).
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "data/client/Fxn.Data.TagStores.h"

namespace fxn {

class ConditionDialogLogic {
public:
    enum class TPage { If, Else, End };
    struct Tag {
        QString Name;
        bool System = false;
        bool Checked = false;
    };

    // The tags of the source, those named by the condition checked (its parts split at commas
    // only, names compared without regard to case); a named tag that no longer exists is lost.
    void Fill(IFxnConditionTagSource& aSource, const QString& aCondition);
    // The page and the IF choice of a marker's operation ("ELSE", "END", anything else If).
    void Present(const QString& anOperation);

    // What the dialog answers.
    QString Operation() const;
    QString Condition() const;
    // The message that keeps the dialog open on OK (empty: it may close).
    QString Validate() const;

    // The checked tags as a condition text, whatever page is shown (kept across the tag
    // manager).
    QString CheckedTags() const;

    std::vector<Tag> Tags;
    TPage Page = TPage::If;
    bool IfNot = false;

    static constexpr const char* kNoTagChecked = "At least one build tag must be checked.";
};

}  // namespace fxn
