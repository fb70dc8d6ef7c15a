// The names of a build's default output: the folder each project gets of its own under the user
// output folder, the build's folder in it and the output file's name, made from titles that may
// be written in any script.
//
// Choices made here:
// - A file name keeps every letter, digit and mark of any script and the punctuation a file name
//   may hold ("Überblick – 概要" stays as it is); it drops control characters and the characters
//   that are not allowed in a file name on one of the systems outputs are copied to
//   (/ \ : * ? " < > |), folds runs of blanks into one space, and loses the leading dots, dashes
//   and blanks and the trailing dots and blanks (a hidden file, an option, a name some systems
//   cut). It is composed (NFC) and cut to 200 bytes of UTF-8 at a character's end.
// - A project's folder is the base name of its saved file (a server project's name is a file
//   name as well); a project never saved has its title, and a project without either
//   "Untitled". Two saved projects of the same file name in different folders share it.
// - A Word build writes what its output file's name says: ".rtf" gives RTF, ".docx" DOCX; only a
//   name of neither kind leaves it to the build's "GenerateRTFFormat" setting, whose default
//   output is named ".rtf".
#pragma once

#include <QString>

namespace fxn {

class TFxnOutputNameLogic {
public:
    // aText made a file name (possibly empty).
    static QString FileName(const QString& aText);
    // The folder of the project's outputs under the user output folder.
    static QString ProjectFolder(const QString& aProjectFile, bool aNeverSaved,
                                 const QString& aProjectTitle);
    // <aRoot><aProjectFolder>/<aBuildFolder>/<aFile>.<anExtension>; aRoot ends with "/", an
    // empty build folder is left out, an empty file name gives way to the project folder's name.
    static QString DefaultOutput(const QString& aRoot, const QString& aProjectFolder,
                                 const QString& aBuildFolder, const QString& aFile,
                                 const QString& anExtension);
    // Whether a Word build into anOutputFile writes RTF (DOCX otherwise).
    static bool WordWritesRtf(const QString& anOutputFile, bool anRtfSettingTicked);
};

}  // namespace fxn
