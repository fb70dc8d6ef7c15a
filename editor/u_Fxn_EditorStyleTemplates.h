// Style templates changed while a document is open: the document's styles take the new
// templates in place (no reload), so the caret, the selection and the undo steps stay.
#pragma once

namespace fxn {

class TRVStyle;
class TRVStyleTemplateCollection;

// Replaces the style's templates by copies of aTemplates (ids kept) and applies them to every
// text and paragraph style: each property the style does not hold as its own modification takes
// its template's value. A style whose template is gone keeps its values and no longer names a
// template.
void FxnRemapStyleTemplates(TRVStyle& aStyle, const TRVStyleTemplateCollection& aTemplates);

}  // namespace fxn
