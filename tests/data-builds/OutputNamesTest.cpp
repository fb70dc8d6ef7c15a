// The names of a build's default output (TFxnOutputNameLogic): file names from titles in any
// script, the project's own folder, the path put together.
#include <gtest/gtest.h>

#include "data/client/Fxn.Data.OutputNames.h"

namespace fxn {
namespace {

TEST(OutputNames, AFileNameKeepsTheLettersOfEveryScript) {
    struct Case {
        const char* title;
        const char* file;
    } cases[] = {
        {"Überblick – 概要", "Überblick – 概要"},
        {"Crème brûlée", "Crème brûlée"},
        {"Ελληνικά και русский", "Ελληνικά και русский"},
        {"مرحبا بالعالم", "مرحبا بالعالم"},
        // Decomposed accents are composed: the same title gives the same file.
        {"Cre\xcc\x80me", "Crème"},
        // What no file name may hold goes; the rest of the punctuation stays.
        {"a/b\\c:d*e?f\"g<h>i|j", "abcdefghij"},
        {"Q&A (draft) #1, v2.0", "Q&A (draft) #1, v2.0"},
        {"  many \t blanks \n here  ", "many blanks here"},
        {"no\xe2\x80\x8bspace", "nospace"},  // a zero-width space draws nothing
        // Neither hidden, nor an option, nor cut by a system at its end.
        {"..hidden", "hidden"},
        {"-rf", "rf"},
        {"name. . .", "name"},
        {"../../etc/passwd", "etcpasswd"},
        {"", ""},
        {"???", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(TFxnOutputNameLogic::FileName(QString::fromUtf8(c.title)),
                  QString::fromUtf8(c.file));
    }
}

TEST(OutputNames, ALongTitleIsCutAtACharactersEnd) {
    const QString name =
        TFxnOutputNameLogic::FileName(QString(150, QChar(0x6982)));  // 3 bytes each
    EXPECT_EQ(name, QString(66, QChar(0x6982)));
    EXPECT_LE(name.toUtf8().size(), 200);
}

TEST(OutputNames, EachProjectHasAFolderOfItsOwn) {
    struct Case {
        const char* file;
        bool neverSaved;
        const char* title;
        const char* folder;
    } cases[] = {
        {"/home/a/manuals/harbour.fxn", false, "Harbour handbook", "harbour"},
        {"/home/a/other/harbour.fxn", false, "Another", "harbour"},
        {"/home/a/Überblick.fxn", false, "", "Überblick"},
        {"guide.v2.fxn", false, "Guide", "guide.v2"},  // a server project's name
        {"/tmp/new-3f2a.fxn", true, "Harbour handbook", "Harbour handbook"},
        {"", false, "Manual: draft", "Manual draft"},
        {"/home/a/.fxn", false, "Title", "Title"},
        {"", true, "", "Untitled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(TFxnOutputNameLogic::ProjectFolder(QString::fromUtf8(c.file), c.neverSaved,
                                                     QString::fromUtf8(c.title)),
                  QString::fromUtf8(c.folder));
    }
}

TEST(OutputNames, TheDefaultOutputJoinsRootProjectBuildAndFile) {
    struct Case {
        const char* build;
        const char* file;
        const char* extension;
        const char* path;
    } cases[] = {
        {"Web site", "Harbour handbook", "html", "/out/harbour/Web site/Harbour handbook.html"},
        {"", "Harbour handbook", "pdf", "/out/harbour/Harbour handbook.pdf"},
        {"Word", "", "docx", "/out/harbour/Word/harbour.docx"},
        {"Markdown", "index", "", "/out/harbour/Markdown/index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(
            TFxnOutputNameLogic::DefaultOutput("/out/", "harbour", c.build, c.file, c.extension),
            QString::fromUtf8(c.path));
    }
}

}  // namespace
}  // namespace fxn
