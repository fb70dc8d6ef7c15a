// Style collections (text, paragraph and list styles, style templates) as collection values of
// the binary property stream, as the native stream's style blocks hold them.
//
// Each collection item carries its published properties where they differ from the defaults,
// enumerations as identifiers, sets as identifier sets, sub-objects with dotted names
// ("Border.Width", "TextStyle.FontName"). The defined properties have these layouts (chosen
// here): "Size" integer points; "ModifiedProps", "ValidTextProps", "ValidParaProps" identifier
// sets of the TRVFontInfoProperty / TRVParaInfoProperty member names; "LstID", "IDProp",
// "ILTag" integers; "FormatStringCodeW", "FormatStringWCode" strings; "Picture.Data" and list
// level pictures a binary value of a short-string class name followed by the picture bytes.
// A property the reader does not know is kept as its encoded bytes and written back unchanged.
#pragma once

#include <vector>
#include <QByteArray>

#include "richtext/RVStyle.h"

namespace fxn {

// Writers: the collection value (starting with the collection tag). The text styles' writer
// writes the first count styles (all of them with -1).
QByteArray WriteTextStylesCollection(const std::vector<TFontInfo>& styles, bool withTemplates,
                                     qsizetype count = -1);
QByteArray WriteParaStylesCollection(const std::vector<TParaInfo>& styles, bool withTemplates);
QByteArray WriteListStylesCollection(const std::vector<TRVListInfo>& styles);
QByteArray WriteStyleTemplatesCollection(const TRVStyleTemplateCollection& templates);

// Readers: false when the value is not a collection or is damaged; unknownProps is set when
// properties were skipped.
bool ReadTextStylesCollection(const QByteArray& data, std::vector<TFontInfo>& styles,
                              bool& unknownProps);
bool ReadParaStylesCollection(const QByteArray& data, std::vector<TParaInfo>& styles,
                              bool& unknownProps);
bool ReadListStylesCollection(const QByteArray& data, std::vector<TRVListInfo>& styles,
                              bool& unknownProps);
bool ReadStyleTemplatesCollection(const QByteArray& data, TRVStyleTemplateCollection& templates,
                                  bool& unknownProps);

}  // namespace fxn
