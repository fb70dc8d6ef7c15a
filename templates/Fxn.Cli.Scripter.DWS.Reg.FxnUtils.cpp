// The utilities family: text, colour and address functions over the utilities and strings
// services (FxnUtils is bound to nothing).
#include "core/Fxn.Cli.Services.Strings.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

namespace fxn {

void TDwsReg_FxnUtils::Register() {
    script::Unit& u = Unit();
    IFxnCliServiceStrings* strings = &FSvcStrings;
    TFxnApiClass<IFxnCliServiceUtils> k(u, "TFxnUtils", "TObject");
    k.UseService(&FSvcUtils);
    using U = IFxnCliServiceUtils;
    k("function FilterAlphaNumericString(const aStr: String; const doKeepSpaces: Boolean = False; "
      "const doKeepUnderscore: Boolean = True; const doKeepDash: Boolean = False): String",
      [strings](U&, const QString& aStr, bool doKeepSpaces, bool doKeepUnderscore,
                bool doKeepDash) {
          return strings->FilterAlphaNumericString(aStr, doKeepSpaces, doKeepUnderscore,
                                                   doKeepDash);
      });
    k("function HexToTColor(const sColor: String): TColor", &U::HexToTColor);
    k("function HTMLEncode(const AStr: String): String", &U::HTMLEncode);
    k("function HTMLDecode(const AStr: String): String", &U::HTMLDecode);
    k("function HTMLEscape(const S: String): String", &U::HTMLEscape);
    k("function HTMLToText(const HtmlInput: String): String", &U::HTMLToText);
    k("function IdnDecode(const S: String): String", &U::IdnDecode);
    k("function IdnEncode(const S: String): String", &U::IdnEncode);
    k("function JSEncode(const S: String): String", &U::JSEncode);
    k("function TColorToHex(const Color: TColor): String; overload",
      [](U& o, int Color) { return o.TColorToHex(TColor(Color)); });
    k("function TColorToHex(const Color: String): String; overload",
      [](U& o, const QString& Color) { return o.TColorToHex(Color); });
    k("function UrlEncode(const S: String): String", &U::UrlEncode);
    k("function UrlDecode(const S: String): String", &U::UrlDecode);
}

}  // namespace fxn
