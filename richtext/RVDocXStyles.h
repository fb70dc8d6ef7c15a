// Rich-text DOCX output: the styles part (document defaults and the paragraph style "0") and the
// font table (every font of the RTF writer's font table, with its charset).
#pragma once

#include <QByteArray>

#include "richtext/RVData.h"

namespace fxn {

void SaveOOXMLStylesToStream(TCustomRVData& data, QByteArray& out);
void SaveOOXMLFontTableToStream(TCustomRVData& data, QByteArray& out);

}  // namespace fxn
