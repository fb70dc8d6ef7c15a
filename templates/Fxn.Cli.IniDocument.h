// An INI text file held in memory: ordered sections and keys matched without regard to case, read
// with byte-order-mark detection and written back in the encoding it was read in.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/container/Exception.h"

namespace fxn {

FXN_DECLARE_EXCEPTION(EFxnIniDocument, Exception);

// The text encodings an INI file is read in and written back in.
enum class TFxnIniEncoding { ieUtf8, ieUtf8Bom, ieUtf16LeBom, ieUtf16BeBom };

// Decodes text bytes by their byte-order mark (UTF-8, UTF-16 LE or BE), as UTF-8 without one, and
// tells which encoding it found.
QString FxnDecodeText(const QByteArray& bytes, TFxnIniEncoding& anEncoding);

class TFxnIniDocument {
public:
    TFxnIniDocument() = default;

    // Reads the file; a missing file gives an empty document that remembers the path. Without a
    // byte-order mark the text is read as UTF-8, the system code page. Raises EFxnIniDocument when
    // an existing file cannot be read.
    static TFxnIniDocument Load(const QString& aFileName);
    // Parses INI text. Lines "[section]" open a section, "key=value" lines add keys (name and value
    // trimmed; the first of two equal keys wins on reading), lines starting with ";" and other
    // lines without "=" are kept as they are and written back.
    void SetText(const QString& aText);
    QString GetText() const;

    // Writes the document to its file (the one it was loaded from unless a name is given) in its
    // encoding, through a temporary file renamed over the old one. Raises EFxnIniDocument on
    // failure.
    void Save(const QString& aFileName = QString()) const;

    QString FileName() const { return fileName_; }
    bool FileExisted() const { return fileExisted_; }
    TFxnIniEncoding Encoding() const { return encoding_; }
    void SetEncoding(TFxnIniEncoding anEncoding) { encoding_ = anEncoding; }

    // Section names in file order, as first written.
    QStringList ReadSections() const;
    // Key names of a section in file order; empty for a missing section.
    QStringList ReadSection(const QString& aSection) const;
    bool SectionExists(const QString& aSection) const;
    bool ValueExists(const QString& aSection, const QString& aKey) const;
    QString ReadString(const QString& aSection, const QString& aKey,
                       const QString& aDefault = QString()) const;
    // Replaces the value of the key, or appends the key to its section (the section is appended
    // when missing).
    void WriteString(const QString& aSection, const QString& aKey, const QString& aValue);
    void EraseSection(const QString& aSection);
    void DeleteKey(const QString& aSection, const QString& aKey);

private:
    struct Line {
        QString key;  // empty for a kept line that is not a key
        QString value;
        QString raw;  // the line as read, for kept lines
    };
    struct Section {
        QString name;
        QList<Line> lines;
    };

    const Section* findSection(const QString& aSection) const;
    Section* findSection(const QString& aSection);
    static const Line* findKey(const Section& s, const QString& aKey);

    QList<Section> sections_;
    QStringList preamble_;  // lines before the first section
    QString fileName_;
    bool fileExisted_ = false;
    TFxnIniEncoding encoding_ = TFxnIniEncoding::ieUtf8;
    QString lineBreak_ = QStringLiteral("\n");
};

}  // namespace fxn
