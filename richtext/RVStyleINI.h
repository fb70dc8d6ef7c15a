// Style template sets and whole style components as INI text: the key patterns, value forms
// ("_Hex" keys for non-ASCII text, 500-character pieces for long text), defaults and the style
// set files (".fxs") and streams (UTF-8 INI text).
#pragma once

#include <map>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "richtext/RVStyle.h"

namespace fxn {

// An in-memory INI text: sections of keys in insertion order; section and key names are matched
// without regard to case. Text form: "[Section]" lines and "Key=Value" lines.
class TRVIniFile {
public:
    void SetText(const QString& text);
    void SetLines(const QStringList& lines) { SetText(lines.join('\n')); }
    QString Text() const;
    QStringList Lines() const;

    bool ValueExists(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void EraseSection(const QString& section);

    // Value forms of the style sets.
    void WriteText(const QString& section, const QString& key, const QString& value);
    QString ReadText(const QString& section, const QString& key, const QString& def) const;
    void WriteLongText(const QString& section, const QString& key, const QString& value);
    QString ReadLongText(const QString& section, const QString& key) const;

private:
    struct Section {
        QString name;
        std::vector<std::pair<QString, QString>> keys;
        // The place in keys of each case-folded key name.
        QHash<QString, std::size_t> index;
        const QString* value(const QString& key) const;
        void set(const QString& key, const QString& value);
    };
    Section* find(const QString& name);
    const Section* find(const QString& name) const;
    std::vector<Section> sections_;
};

// The collection of templates.
void SaveStyleTemplatesToINI(const TRVStyleTemplateCollection& c, TRVIniFile& ini,
                             const QString& section);
void LoadStyleTemplatesFromINI(TRVStyleTemplateCollection& c, const TRVIniFile& ini,
                               const QString& section);
// The collection in the section "Styles" followed by "Units".
void SaveStyleTemplatesToINIEx(const TRVStyleTemplateCollection& c, TRVIniFile& ini,
                               TRVStyleUnits units);
void LoadStyleTemplatesFromINIEx(TRVStyleTemplateCollection& c, const TRVIniFile& ini,
                                 TRVStyleUnits unitsWanted);
// Style set files and streams; false on any error.
bool SaveToRVST(const TRVStyleTemplateCollection& c, const QString& fileName, TRVStyleUnits units);
bool LoadFromRVST(TRVStyleTemplateCollection& c, const QString& fileName, TRVStyleUnits units);
QByteArray SaveToStreamRVST(const TRVStyleTemplateCollection& c, TRVStyleUnits units);
bool LoadFromStreamRVST(TRVStyleTemplateCollection& c, const QByteArray& data, TRVStyleUnits units);
// Reads a set file into the collection: same-named templates are replaced, others added, then
// parents and next templates are linked by name.
bool InsertFromRVST(TRVStyleTemplateCollection& c, const QString& fileName, TRVStyleUnits units);

// The whole style component.
void SaveStyleToINI(const TRVStyle& style, TRVIniFile& ini, const QString& section);
void LoadStyleFromINI(TRVStyle& style, const TRVIniFile& ini, const QString& section);
// The same through an INI file (UTF-8); false when the file cannot be read or written.
bool SaveStyleINI(const TRVStyle& style, const QString& fileName, const QString& section);
bool LoadStyleINI(TRVStyle& style, const QString& fileName, const QString& section);

// Colour text form: a colour constant's name ("clRed", "clWindowText", ...) or "$" and eight
// hexadecimal digits; and back (false for neither form).
QString ColorToString(TColor color);
bool StringToColor(const QString& text, TColor& color);

}  // namespace fxn
