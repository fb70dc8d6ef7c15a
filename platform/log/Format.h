// Text formatting with the printf-like directives the system's messages use ("%s", "%d", ...),
// over a list of variant arguments.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace fxn::log {

// Formats fmt with args. Directives: "%" [index ":"] ["-"] [width] ["." precision] type, with the
// types d (decimal), u (unsigned), x (hexadecimal, upper case), e (scientific), f (fixed), g
// (general), n (fixed with thousands separators), s (text, Booleans as "True"/"False") and p;
// "%%" is a percent sign; "*" takes width or precision from the arguments. A directive without an
// argument, or an unknown one, is kept as written: formatting never fails.
QString Format(const QString& fmt, const QVariantList& args);

}  // namespace fxn::log
