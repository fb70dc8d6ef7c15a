// Style templates remapped in place.
#include "editor/u_Fxn_EditorStyleTemplates.h"

#include "richtext/RVStyle.h"

namespace fxn {

void FxnRemapStyleTemplates(TRVStyle& aStyle, const TRVStyleTemplateCollection& aTemplates) {
    TRVStyleTemplateCollection& own = aStyle.StyleTemplates;
    own.Clear();
    for (int i = 0; i < aTemplates.Count(); ++i) own.AddCopy(aTemplates[i]);
    own.UpdateReferences();
    // The template a style names, or none when the id is gone (-1 names none either).
    auto find = [&own](int anId, bool& aGone) -> const TRVStyleTemplate* {
        const TRVStyleTemplate* t = anId >= 0 ? own.FindById(anId) : nullptr;
        aGone = aGone || (anId >= 0 && !t);
        return t;
    };
    for (TParaInfo& para : aStyle.ParaStyles) {
        bool gone = false;
        const TRVStyleTemplate* t = find(para.StyleTemplateId, gone);
        if (gone) {
            // Its values become its own.
            own.UpdateModifiedParaStyleProperties(para, nullptr);
            para.StyleTemplateId = -1;
            continue;
        }
        // A style of no template is the author's own.
        if (t) own.ApplyToParaStyle(para, t);
    }
    for (TFontInfo& text : aStyle.TextStyles) {
        bool gone = false;
        const TRVStyleTemplate* paraTemplate = find(text.ParaStyleTemplateId, gone);
        const TRVStyleTemplate* textTemplate = find(text.StyleTemplateId, gone);
        if (gone) {
            own.UpdateModifiedTextStyleProperties(text, nullptr, nullptr);
            text.ParaStyleTemplateId = text.StyleTemplateId = -1;
            continue;
        }
        if (paraTemplate || textTemplate) own.ApplyToTextStyle(text, paraTemplate, textTemplate);
    }
}

}  // namespace fxn
