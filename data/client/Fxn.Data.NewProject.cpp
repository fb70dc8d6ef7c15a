// The new project dialog's rules.
#include "data/client/Fxn.Data.NewProject.h"

#include <QFileInfo>
#include <algorithm>

#include "core/Fxn.Cli.Dictionaries.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"

namespace fxn {

namespace {

// Holds the new project dialog's title, language and table of contents text, and the rules for
// editing them. The text has one topic per line, with leading tabs giving the depth. The dialog
// logic reaches project data through a source object that may be absent; the class here is the
// source backed by the data connection, which it looks up afresh on each call and does without
// when there is none.
class TFxnConnectionNewProjectSource : public IFxnNewProjectSource {
public:
    QString ImportTableOfContentsForProject(const QString& aFileName) override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        return c ? c->Projects().ImportTableOfContentsForProject(aFileName) : QString();
    }
    void EnableDictionary(std::uint32_t aLcid) override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        if (IFxnDictionaries* d = c ? c->Dictionaries() : nullptr)
            d->EnableDictionary(aLcid, false);
    }
};

}  // namespace

// Sets the language field directly, so unlike SetLanguage it enables no dictionary.
void NewProjectDialogLogic::Reset() {
    FTitle = FxnTr(kDefaultTitle);
    FLanguage = kDefaultLanguage;
    FToc = QStringLiteral(
        "Introduction\n\tWelcome\n\tWhat's new\nGetting Started\n\tSystem requirements\n\tGetting "
        "help");
}

void NewProjectDialogLogic::SetLanguage(std::uint32_t aLcid) {
    FLanguage = aLcid;
    if (FSource) FSource->EnableDictionary(aLcid);
}

// Answers the line start, the change in length and the new caret. In "A\nBC" with the caret at 3,
// the line starts at 2 and the column is 1, so indenting gives {2, 1, 4}.
NewProjectDialogLogic::TIndentStep NewProjectDialogLogic::IndentLine(int aCaret, bool doOutdent) {
    const int caret = std::clamp(aCaret, 0, int(FToc.size()));
    // Caret 0 is handled apart because lastIndexOf takes -1 as "from the end". Searching from
    // caret - 1 keeps a caret just before a line break on the line it ends.
    const int lineStart = caret == 0 ? 0 : int(FToc.lastIndexOf(QLatin1Char('\n'), caret - 1)) + 1;
    const int column = caret - lineStart;
    if (!doOutdent) {
        FToc.insert(lineStart, QLatin1Char('\t'));
        return {lineStart, 1, lineStart + column + 1};
    }
    if (lineStart < FToc.size() && FToc[lineStart] == QLatin1Char('\t')) {
        FToc.remove(lineStart, 1);
        // A caret in front of the removed tab has column 0 and must not slip onto the previous
        // line.
        return {lineStart, -1, lineStart + std::max(0, column - 1)};
    }
    return {lineStart, 0, caret};
}

NewProjectDialogLogic::TImportSource NewProjectDialogLogic::ImportSourceOf(
    const QString& aFileName) {
    const QString ext = QLatin1Char('.') + QFileInfo(aFileName).suffix().toLower();
    // Membership is a text search in the filter entry, as the entries are written; a name
    // without an extension matches none.
    if (ext.size() < 2) return TImportSource::Unknown;
    // Help files are tested first, so an extension found in both entries counts as a help file.
    if (FxnTr(kFilterHelpFile).contains(ext, Qt::CaseInsensitive)) return TImportSource::HelpFile;
    if (FxnTr(kFilterProject).contains(ext, Qt::CaseInsensitive)) return TImportSource::Project;
    return TImportSource::Unknown;
}

bool NewProjectDialogLogic::ImportTableOfContents(const QString& aFileName, QString& anError) {
    switch (ImportSourceOf(aFileName)) {
        case TImportSource::HelpFile:
            anError = FxnTr(kHelpFileError);
            return false;
        case TImportSource::Project:
            // The one failure that leaves anError untouched.
            if (!FSource) return false;
            FToc = FSource->ImportTableOfContentsForProject(aFileName);
            return true;
        case TImportSource::Unknown:
            break;
    }
    anError = FxnTr(kUnknownFormatError);
    return false;
}

std::unique_ptr<IFxnNewProjectSource> FxnNewProjectSource() {
    return std::make_unique<TFxnConnectionNewProjectSource>();
}

}  // namespace fxn
