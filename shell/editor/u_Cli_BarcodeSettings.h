// The rules of the barcode editor without its widgets: the settings string of a barcode item
// (pairs "name=value" joined by "|", a pair holding "|" or a double quote quoted), the twelve
// rows with their defaults, ranges and visibility, the symbology map, and the PNG picture made
// from the rows.
//
// Choices made here:
// - Values read from a settings string are kept to their rows: numbers clamped to the ranges, a
//   list or check row given a text it does not know takes its default (so a document can never
//   reach the rotation error).
// - The heading "Specific properties" shows while any row under it shows (the grid's headings
//   hold their rows, so hiding it would hide the ratio and checksum rows too).
// - The PNG is the symbol at its own size on opaque white; black bars are drawn as (8, 8, 8).
// - A text the symbology cannot encode gives no picture: PngOrError answers the reason.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <vector>

#include "platform/barcode/Barcode.h"

namespace fxn {

enum class TFxnBarcodeRowKind { Choice, Memo, Check, Integer, Color, Decimal };

struct TFxnBarcodeRow {
    const char* Name;      // the pair's name
    const char* Caption;   // the grid row's caption
    const char* Category;  // the heading it stands under
    TFxnBarcodeRowKind Kind;
    double Minimum = 0, Maximum = 0, Step = 1;
};

struct TFxnBarcodeSymbologyInfo {
    const char* Id;    // stored in the settings string
    const char* Name;  // displayed
    barcode::Symbology Kind;
};

class TFxnBarcodeSettings {
public:
    // The twelve rows in the order their pairs are written.
    static const std::vector<TFxnBarcodeRow>& Rows();
    // The headings in grid order: "Main properties", "Text properties", "Appearance",
    // "Specific properties".
    static const QStringList& Categories();
    static const std::vector<TFxnBarcodeSymbologyInfo>& Symbologies();
    // The "Symbology" list: the thirteen displayed names.
    static QStringList SymbologyNames();
    // The choices of a list row.
    static QStringList Choices(const QString& aRow);
    // A row's value when its pair is absent.
    static QVariant DefaultValue(const QString& aRow);

    TFxnBarcodeSettings() { Reset(); }

    // Every row to its default.
    void Reset();
    // The rows from a settings string; raises "Internal Error: Unknown barcode Id \"%s\"" for a
    // symbology the table lacks (the rows then keep what they held).
    void Load(const QString& aSettings);
    // The settings string of the rows; raises "Internal Error: Unknown barcode Name \"%s\"" when
    // the "Symbology" row holds a name the table lacks.
    QString Write() const;

    QVariant Value(const QString& aRow) const;
    // Stores an edit, kept to the row's range (see the header comment); false for an unknown row.
    bool SetValue(const QString& aRow, const QVariant& aValue);

    // Whether the grid shows the row (or heading) for the current symbology.
    bool IsRowVisible(const QString& aRowOrCategory) const;
    // The symbology of the "Symbology" row.
    barcode::Symbology Kind() const;
    // What the preview draws; raises "INTERNAL ERROR: Unhandled rotation for bar code editor"
    // for a rotation outside its list.
    barcode::Options Options() const;
    // The picture of the rows as PNG bytes, or empty with the encoder's reason.
    QByteArray PngOrError(QString& anError) const;

private:
    std::map<QString, QVariant> FValues;
};

}  // namespace fxn
