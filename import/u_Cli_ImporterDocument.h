// The document importer: a Word, RTF, HTML, Markdown or native document loaded whole into a
// temporary editor, its headings given anchors, then stored as one topic named after the file or
// split at headings (by outline level or font size) into a tree of topics, internal links and
// anchors carried over to the topics that hold them.
#pragma once

#include <memory>
#include <vector>
#include <QHash>
#include <QSet>
#include <QStringList>

#include "import/u_Cli_ImporterBase.h"

namespace fxn {

enum TFxnImporterDocumentSplitMode { smFontSize, smOutlineLevel };

struct TFxnImporterDocumentSplitLevel {
    int FontSize = 0;
    int OutlineLevel = 0;
};

// One future topic: its heading's title and level, and its items (first and last, with the
// offsets inside them: 0 before an item's first character, the item's end offset after it).
class TFxnImporterDocumentSection {
public:
    QStringList Anchors;         // sorted, no duplicates
    QStringList HeadingAnchors;  // those on the heading, which becomes the caption
    int Level = 0;
    int HeadingStart = 0;  // the heading's first item
    int SelStart = 0, SelEnd = 0;
    int OffsetStart = 0, OffsetEnd = 0;
    bool Empty = false;
    QString Title;
    QString TopicId;
    void AddAnchor(const QString& aName);
};

class TFxnImporterDocumentSections {
public:
    std::vector<std::unique_ptr<TFxnImporterDocumentSection>> Items;
    // To the section that holds the item (its heading included); the last one when none does.
    void AddAnchorToSection(const QString& anAnchorName, int anItemNo);
    // The section holding the item (its heading included); the last one when none does.
    TFxnImporterDocumentSection* SectionOfItem(int anItemNo) const;
    TFxnImporterDocumentSection* GetSectionWithAnchor(const QString& anAnchorName) const;
};

// What one document import made, for the links between the files of a run (a folder import).
struct TFxnImportedFile {
    QString Path;                          // the file, resolved
    QStringList Topics;                    // its topics in order; the first is its top
    QHash<QString, QString> AnchorTopics;  // an anchor of the file -> the topic holding it
    QSet<QString> HeadingAnchors;          // the anchors that became a topic's caption
};

// Turns the links between the files of one run into topic links: a link from one imported file
// to another (relative to the first one's folder, with or without a fragment) leads to the topic
// holding the fragment's anchor, else to the file's first topic. Each topic is read and stored
// once, and only when a link of it changed.
void FxnLinkImportedFiles(const std::vector<TFxnImportedFile>& aFiles);

// The address a heading gets on the web's code hosts (the anchor its Markdown links name): the
// text in lower case, letters, digits, "-" and "_" kept, blanks as "-", the rest dropped.
QString FxnGitHubSlug(const QString& aHeading);

class TFxnImporterDocument : public TFxnImporterBase {
public:
    explicit TFxnImporterDocument(const QString& aFileName);

    bool Split = false;
    TFxnImporterDocumentSplitMode SplitMode = smOutlineLevel;
    std::vector<TFxnImporterDocumentSplitLevel> SplitLevels;
    // What the last import made (empty after a failed one).
    const TFxnImportedFile& Imported() const { return FImported; }

protected:
    bool DoImport() override;

private:
    void doAddAnchorsToHeadings(TRVEditor& anEditor);
    void doFixAnchorsToSingleTopic(TRVEditor& anEditor, const QString& aTopicId);
    void splitDocument(TRVEditor& anEditor);
    void scanSections(TRVEditor& anEditor);
    void fixAnchorsToSections(TRVEditor& anEditor);
    void saveSectionsContent(TRVEditor& anEditor);
    int itemSize(TRVEditor& anEditor, int anItemNo);
    // A Markdown file's front matter as metadata of its first topic: "title" its caption (where
    // the topic is named after the file), "description" its description, "keywords" and "tags"
    // its keywords.
    void applyFrontMatter();

    QHash<QString, QString> FAnchorsSubstitutions;  // lower-case generated name -> existing
    TFxnImporterDocumentSections FSections;
    QString FWholeTopic;  // the topic of an import that does not split
    TFxnImportedFile FImported;
    int FDroppedFragments = 0;  // links to anchors no section holds
    int FDeadLinks = 0;         // links to pages nowhere beside the document
};

}  // namespace fxn
