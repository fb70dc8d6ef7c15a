// Fuzzes the report template settings: any settings text gives page and level values that, written
// into a new settings document and read back, are the same again.
#include <cstdint>
#include <cstdlib>
#include <QByteArray>

#include "templates/Fxn.Cli.IniDocument.h"
#include "templates/u_Cli_Templates_Report.h"

using namespace fxn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFxnIniEncoding encoding;
    TFxnIniDocument input;
    input.SetText(FxnDecodeText(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), encoding));
    TFxnReportTemplate first;
    first.FontForLevels.LoadFromIni(input);
    first.FontForTocLevels.LoadFromIni(input);
    first.PageInfo.LoadFromIni(input);

    TFxnIniDocument written;
    first.FontForLevels.SaveToIni(written);
    first.FontForTocLevels.SaveToIni(written);
    first.PageInfo.SaveToIni(written);
    TFxnReportTemplate second;
    second.FontForLevels.LoadFromIni(written);
    second.FontForTocLevels.LoadFromIni(written);
    second.PageInfo.LoadFromIni(written);
    if (!(first == second)) std::abort();
    (void)second.FontForLevels.GetFontInfoForItem(int(size) - 5);
    return 0;
}
