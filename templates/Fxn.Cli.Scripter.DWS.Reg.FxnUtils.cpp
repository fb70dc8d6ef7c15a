// The utilities family: text, colour and address functions over the script API's utility
// service (FxnUtils is bound to nothing).
#include "core/Fxn.Cli.Services.Api.Utils.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

namespace fxn {

// Publishes text, colour and address helpers to scripts as the class TFxnUtils, whose entries are
// members of a service interface and not of a data class.
void TDwsReg_FxnUtils::Register() {
    script::Unit& u = Unit();
    TFxnApiClass<IFxnCliServiceApiUtils> k(u, "TFxnUtils", "TObject");
    // Names the service the members run on. It has to be given here because FxnApiGlobalBinding
    // has no entry for FxnUtils and answers an empty binding.
    k.UseService(&FSvcApiUtils);
    using U = IFxnCliServiceApiUtils;
    // FilterAlphaNumericString(s) passes False, True, False; to keep dashes a script must give all
    // four arguments.
    k("function FilterAlphaNumericString(const aStr: String; const doKeepSpaces: Boolean = False; "
      "const doKeepUnderscore: Boolean = True; const doKeepDash: Boolean = False): String",
      &U::FilterAlphaNumericString);
    k("function HexToTColor(const sColor: String): TColor", &U::HexToTColor);
    k("function HTMLEncode(const AStr: String): String", &U::HTMLEncode);
    k("function HTMLDecode(const AStr: String): String", &U::HTMLDecode);
    k("function HTMLEscape(const S: String): String", &U::HTMLEscape);
    k("function HTMLToText(const HtmlInput: String): String", &U::HTMLToText);
    k("function IdnDecode(const S: String): String", &U::IdnDecode);
    k("function IdnEncode(const S: String): String", &U::IdnEncode);
    k("function JSEncode(const S: String): String", &U::JSEncode);
    // The lambdas select the C++ overload by argument type. The colour arrives as an int and is
    // cast to TColor.
    k("function TColorToHex(const Color: TColor): String; overload",
      [](U& o, int Color) { return o.TColorToHex(TColor(Color)); });
    k("function TColorToHex(const Color: String): String; overload",
      [](U& o, const QString& Color) { return o.TColorToHex(Color); });
    k("function UrlEncode(const S: String): String", &U::UrlEncode);
    k("function UrlDecode(const S: String): String", &U::UrlDecode);
}

}  // namespace fxn
