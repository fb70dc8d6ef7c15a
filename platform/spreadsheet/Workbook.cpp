/*
 * Builds an XLSX file through libxlsxwriter. The constructor opens a workbook and a bold format,
 * AddSheet makes a new current sheet, and the write methods put cells into that sheet. Cell writes
 * get their sheet from sheet(), which raises when there is none, and library error codes become
 * SpreadsheetError in check. Close hands the workbook to the library and clears the pointers, so a
 * later AddSheet or cell write raises.
 */
#include "platform/spreadsheet/Workbook.h"

#include <xlsxwriter.h>

namespace fxn::spreadsheet {

namespace {

constexpr int kMaxSheetName = 31;
constexpr int kMaxText = 32767;  // the most characters a cell holds
constexpr int kMaxRows = 1048576, kMaxColumns = 16384;

QString validSheetName(const QString& aName) {
    QString name;
    for (QChar c : aName)
        if (!QStringLiteral("[]:*?/\\").contains(c) && c.unicode() >= 0x20) name += c;
    name = name.trimmed();
    while (name.startsWith(u'\'')) name.remove(0, 1);
    while (name.endsWith(u'\'')) name.chop(1);
    if (name.isEmpty()) name = QStringLiteral("Sheet");
    return name.left(kMaxSheetName);
}

}  // namespace

Workbook::Workbook(const QString& aFileName) {
    lxw_workbook_options options{};
    // With constant memory off the library keeps the rows in memory, so cells may be written in
    // any order.
    options.constant_memory = LXW_FALSE;
    options.use_zip64 = LXW_TRUE;
    FBook = workbook_new_opt(aFileName.toUtf8().constData(), &options);
    if (!FBook) throw SpreadsheetError("The workbook cannot be created.");
    FBold = workbook_add_format(FBook);
    format_set_bold(FBold);
}

Workbook::~Workbook() {
    try {
        Close();
    } catch (...) {
    }
}

void Workbook::check(int anError) const {
    if (anError != LXW_NO_ERROR)
        throw SpreadsheetError(lxw_strerror(static_cast<lxw_error>(anError)));
}

lxw_worksheet* Workbook::sheet() const {
    if (!FSheet) throw SpreadsheetError("The workbook has no sheet.");
    return FSheet;
}

void Workbook::AddSheet(const QString& aName) {
    if (!FBook) throw SpreadsheetError("The workbook is closed.");
    const QString base = validSheetName(aName);
    QString name = base;
    // Sheet names must differ without regard to case, so the set holds lower-case names. A
    // 31-character base that is taken is cut to 27 characters and gets " (2)", which makes 31
    // again.
    for (int n = 2; FNames.contains(name.toLower()); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        name = base.left(kMaxSheetName - int(suffix.size())) + suffix;
    }
    FNames.insert(name.toLower());
    FSheet = workbook_add_worksheet(FBook, name.toUtf8().constData());
    if (!FSheet) throw SpreadsheetError("The sheet cannot be added.");
}

void Workbook::write(int aRow, int aColumn, const QString& aText, lxw_format* aFormat) {
    if (aRow < 0 || aRow >= kMaxRows || aColumn < 0 || aColumn >= kMaxColumns)
        throw SpreadsheetError("The cell lies outside the sheet.");
    // An empty text leaves the cell unwritten and returns before sheet() could raise.
    if (aText.isEmpty()) return;
    check(worksheet_write_string(sheet(), lxw_row_t(aRow), lxw_col_t(aColumn),
                                 aText.left(kMaxText).toUtf8().constData(), aFormat));
}

void Workbook::WriteText(int aRow, int aColumn, const QString& aText) {
    write(aRow, aColumn, aText, nullptr);
}

void Workbook::WriteCaption(int aRow, int aColumn, const QString& aText) {
    write(aRow, aColumn, aText, FBold);
}

void Workbook::WriteNumber(int aRow, int aColumn, double aValue) {
    if (aRow < 0 || aRow >= kMaxRows || aColumn < 0 || aColumn >= kMaxColumns)
        throw SpreadsheetError("The cell lies outside the sheet.");
    check(worksheet_write_number(sheet(), lxw_row_t(aRow), lxw_col_t(aColumn), aValue, nullptr));
}

void Workbook::Close() {
    if (!FBook) return;
    lxw_workbook* book = FBook;
    // Cleared before the close, because check may throw and the destructor would otherwise close
    // the same workbook a second time.
    FBook = nullptr;
    FSheet = nullptr;
    check(workbook_close(book));
}

}  // namespace fxn::spreadsheet
