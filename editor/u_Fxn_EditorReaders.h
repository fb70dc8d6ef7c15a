// The document readers of the four formats (RTF, DOCX, Markdown, HTML) as the editor facade
// calls them: each reads into a scratch document in the editor's styles and inserts the result
// at the caret.
#pragma once

namespace fxn {

// Registers the four readers with the editor facade.
void FxnRegisterEditorReaders();

}  // namespace fxn
