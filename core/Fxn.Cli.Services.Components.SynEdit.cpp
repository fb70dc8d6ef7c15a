// The code editor settings applied to the code editor control.
#include "core/Fxn.Cli.Services.Components.SynEdit.h"

#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.Settings.h"
#include "platform/codeedit/CodeEditor.h"
#include "platform/container/Exception.h"

namespace fxn {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this source file and other users of the name would not link.
const char* const kFxnScriptEditorSection = "ScriptEditor";

namespace {

// The monospace family the settings model uses for its own code font.
const char* const kCodeFontFamily = "DejaVu Sans Mono";

// The type held in value has to suit the reader used for the id: readBool, readInteger and
// readString convert the default with toBool, toInt and toString.
struct Setting {
    const char* id;
    QVariant value;
};

// Each id is both the key in the settings store and the name SetupSynEdit passes to the readers.
// Renaming one here loses the stored value, and a name absent from the table makes the reader
// throw. The table is built once, on the first call.
const std::vector<Setting>& editorSettings() {
    static const std::vector<Setting> s = {
        {"BookmarksEnable", true},
        {"BookmarksVisible", true},
        {"EditorFontName", QString::fromLatin1(kCodeFontFamily)},
        {"EditorFontSize", 10},
        {"GutterFontName", QString::fromLatin1(kCodeFontFamily)},
        {"GutterFontSize", 10},
        {"GutterAutoSize", true},
        {"GutterShowLeasingZeros", false},  // spelled so in the store
        {"GutterStartAtZero", false},
        {"GutterShowLineNumbers", true},
        {"GutterUseFont", false},
        {"GutterVisible", true},
        {"RightMarginPos", 80},
        {"SpacingExtraLine", 0},
        {"TabWidth", 4},
        {"AutoClose", false},
        {"AutoIndent", true},
        {"EnhancedHomeKey", false},
        {"EnhancedEndKey", true},
        {"RightMouseMoves", false},
        {"ShowSpecialChars", false},
        {"SmartTabs", false},
        {"SmartTabDelete", true},
        {"TrimTrailingSpaces", false},
        {"TabsToSpace", false},
        {"WordWrap", false},
    };
    return s;
}

}  // namespace

void TFxnCliServiceSynEdit::inject(container::Container& c) {
    FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
    FSvcSettings = &c.resolve<IFxnServiceSettings>();
}

// The comparison is case-sensitive: "TabWidth" gives 4, while "tabwidth" ends in the exception.
QVariant TFxnCliServiceSynEdit::GetDefaultSettingValue(const QString& aSettingId) {
    for (const Setting& s : editorSettings())
        if (aSettingId == QLatin1String(s.id)) return s.value;
    throw Exception(QStringLiteral("Unkonwn settings Id \"%1\"").arg(aSettingId));
}

// The default is looked up first, even when the store holds a value, so an id that is not in the
// table throws in either case. Before inject has run, the default itself is the answer. The two
// readers below work the same way.
bool TFxnCliServiceSynEdit::readBool(const char* id) {
    const bool def = GetDefaultSettingValue(QLatin1String(id)).toBool();
    return FSvcSettings ? FSvcSettings->GetSettingValueAsBool(kFxnScriptEditorSection, id, def)
                        : def;
}
int TFxnCliServiceSynEdit::readInteger(const char* id) {
    const int def = GetDefaultSettingValue(QLatin1String(id)).toInt();
    return FSvcSettings ? FSvcSettings->GetSettingValueAsInteger(kFxnScriptEditorSection, id, def)
                        : def;
}
QString TFxnCliServiceSynEdit::readString(const char* id) {
    const QString def = GetDefaultSettingValue(QLatin1String(id)).toString();
    return FSvcSettings ? FSvcSettings->GetSettingValueAsString(kFxnScriptEditorSection, id, def)
                        : def;
}

void TFxnCliServiceSynEdit::SetupSynEdit(QObject* anEditor) {
    // The cast also yields null for a null pointer, so that case takes the same path as an object
    // of another class.
    auto* editor = dynamic_cast<codeedit::CodeEditor*>(anEditor);
    if (!editor) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogError(
                QStringLiteral("Object passed as parameter is not a TSynEdit"));
        return;
    }
    try {
        using namespace codeedit;
        editor->SetBookmarkKeys(readBool("BookmarksEnable"));
        editor->SetBookmarksVisible(readBool("BookmarksVisible"));
        editor->SetEditorFont(readString("EditorFontName"), readInteger("EditorFontSize"));
        GutterSettings& g = editor->Gutter();
        g.Font = QFont(readString("GutterFontName"));
        // Qt accepts only point sizes above zero, so a stored 0 or -3 becomes 1.
        g.Font.setPointSize(qMax(1, readInteger("GutterFontSize")));
        g.AutoSize = readBool("GutterAutoSize");
        g.LeadingZeros = readBool("GutterShowLeasingZeros");
        g.StartAtZero = readBool("GutterStartAtZero");
        g.ShowLineNumbers = readBool("GutterShowLineNumbers");
        g.UseFontStyle = readBool("GutterUseFont");
        g.Visible = readBool("GutterVisible");
        // Comes after the last write to the gutter settings, which are changed in place through
        // the reference, so the gutter is applied once with all its values.
        editor->ApplyGutter();
        editor->SetRightMargin(readInteger("RightMarginPos"));
        editor->SetExtraLineSpacing(readInteger("SpacingExtraLine"));
        editor->SetTabWidth(readInteger("TabWidth"));

        // The option set is replaced, not added to.
        unsigned options = eoDragDropEditing | eoGroupUndo | eoScrollPastEol | eoShowScrollHint;
        // A new on/off option needs a row here and a default in editorSettings. With the defaults,
        // AutoIndent, EnhancedEndKey and SmartTabDelete add their bits to the four fixed ones
        // above.
        const std::pair<const char*, Option> flags[] = {
            {"AutoIndent", eoAutoIndent},
            {"EnhancedHomeKey", eoEnhanceHomeKey},
            {"EnhancedEndKey", eoEnhanceEndKey},
            {"RightMouseMoves", eoRightMouseMovesCursor},
            {"ShowSpecialChars", eoShowSpecialChars},
            {"SmartTabs", eoSmartTabs},
            {"SmartTabDelete", eoSmartTabDelete},
            {"TrimTrailingSpaces", eoTrimTrailingSpaces},
            {"TabsToSpace", eoTabsToSpaces},
        };
        for (const auto& [id, flag] : flags)
            if (readBool(id)) options |= flag;
        editor->SetOptions(options);
        editor->SetWordWrap(readBool("WordWrap"));
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e, QStringLiteral("TFxnCliServiceSynEdit.SetupSynEdit(OBJECT)"));
        // Settings applied before the failure stay on the editor. The caller learns of it through
        // the exception, unlike the wrong-object case, which only returns.
        throw;
    }
}

namespace services_components_synedit {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceSynEdit, TFxnCliServiceSynEdit>("TFxnCliServiceSynEdit");
}
}  // namespace services_components_synedit

}  // namespace fxn
