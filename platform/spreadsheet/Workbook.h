// An XLSX workbook written through libxlsxwriter: sheets, then cells, then Close.
#pragma once

#include <stdexcept>
#include <QSet>
#include <QString>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace fxn::spreadsheet {

class SpreadsheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Workbook {
public:
    // Creates the file on Close; raises when the workbook cannot be made.
    explicit Workbook(const QString& aFileName);
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // A new last sheet. The name loses the characters a sheet name cannot hold and is cut to
    // 31 characters; a name already taken gets " (2)", " (3)", ...
    void AddSheet(const QString& aName);
    // Cells of the last sheet; rows and columns from 0.
    void WriteText(int aRow, int aColumn, const QString& aText);
    void WriteCaption(int aRow, int aColumn, const QString& aText);
    void WriteNumber(int aRow, int aColumn, double aValue);
    // Writes the file; raises the library's message on failure. Called by the destructor when
    // not called before (errors then lost).
    void Close();

private:
    void check(int anError) const;
    void write(int aRow, int aColumn, const QString& aText, lxw_format* aFormat);
    lxw_worksheet* sheet() const;

    lxw_workbook* FBook = nullptr;
    lxw_worksheet* FSheet = nullptr;
    lxw_format* FBold = nullptr;
    QSet<QString> FNames;
};

}  // namespace fxn::spreadsheet
