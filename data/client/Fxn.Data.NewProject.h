// The new project dialog without its widgets: the title, language and table of contents it opens
// with, the indent rule of Tab and Shift+Tab on a line of the table of contents, and the import
// of a table of contents from another file, over the narrow source IFxnNewProjectSource.
// FxnNewProjectSource is the source over the data connection.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace fxn {

// What the dialog asks of the program: another project's table of contents as indented lines,
// and the dictionary of a language made active.
class IFxnNewProjectSource {
public:
    virtual ~IFxnNewProjectSource() = default;
    virtual QString ImportTableOfContentsForProject(const QString& aFileName) = 0;
    virtual void EnableDictionary(std::uint32_t aLcid) = 0;
};

class NewProjectDialogLogic {
public:
    static constexpr char kCaption[] = "New project...";
    static constexpr char kDefaultTitle[] = "Title of this help project";
    static constexpr std::uint32_t kDefaultLanguage = 1033;
    // The file dialog's filters for "Import from existing project...", in the program's filter
    // notation, and the entries that tell the import's source.
    static constexpr char kFilterAll[] = "All documents|*.chm;*.hhp;*.fxn";
    static constexpr char kFilterHelpFile[] = "CHM help file  (*.chm; *.hhp)|*.chm;*.hhp";
    static constexpr char kFilterProject[] = "Folionix project  (*.fxn)|*.fxn";
    static constexpr char kFilterAnyFile[] = "All Files  (*.*)|*.*";
    static constexpr char kHelpFileError[] = "An error occurred while decompiling the help file";
    static constexpr char kUnknownFormatError[] = "Can't import this file: unknown file format.";

    explicit NewProjectDialogLogic(IFxnNewProjectSource* aSource = nullptr) : FSource(aSource) {}

    // The dialog as it opens: the default title, English, the sample table of contents.
    void Reset();

    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& aValue) { FTitle = aValue; }
    std::uint32_t Language() const { return FLanguage; }
    // A chosen language makes its dictionary active.
    void SetLanguage(std::uint32_t aLcid);
    const QString& TableOfContentsText() const { return FToc; }
    void SetTableOfContentsText(const QString& aValue) { FToc = aValue; }
    // One line per topic, a leading tab per level.
    QStringList TableOfContents() const { return FToc.split(QLatin1Char('\n')); }

    // Tab (one level in) or Shift+Tab (one level out; nothing on a line without indent) on the
    // line holding the caret (a position in the whole text). Answers where the line starts,
    // whether a tab was inserted there (+1), removed (-1) or nothing changed (0), and the caret's
    // new position, which keeps its place in the line's text.
    struct TIndentStep {
        int LineStart = 0;
        int Change = 0;
        int Caret = 0;
        bool operator==(const TIndentStep&) const = default;
    };
    TIndentStep IndentLine(int aCaret, bool doOutdent);

    // Where an import comes from, told by the file's extension against the filter entries.
    enum class TImportSource { HelpFile, Project, Unknown };
    static TImportSource ImportSourceOf(const QString& aFileName);
    // Imports the table of contents of a file: true when it replaced the text; otherwise the
    // error to show (help files are not read here: the dialog runs the help file importer for
    // them).
    bool ImportTableOfContents(const QString& aFileName, QString& anError);

private:
    IFxnNewProjectSource* FSource;
    QString FTitle;
    std::uint32_t FLanguage = kDefaultLanguage;
    QString FToc;
};

// The source over the data connection of the moment.
std::unique_ptr<IFxnNewProjectSource> FxnNewProjectSource();

}  // namespace fxn
