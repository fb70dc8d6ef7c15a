// The rules of the "Folionix Options" dialog without its widgets: what each page shows, read from
// the settings model, the generic settings (the script editor's section) and the language list
// when shown, written back only on OK; the keyboard shortcut rows with their pending keys; the
// "Reset" links of the custom paths and the ten reset actions with their questions. Also the key
// rule of the shortcut editor.
#pragma once

#include <QMap>
#include <QtCore/qnamespace.h>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <vector>

namespace fxn {

class IFxnCliOptionsSettings;
class IFxnServiceSettings;
class IFxnCliServiceSynEdit;

// What the dialog needs besides the settings: the project state, questions and messages, the
// program's languages, the broadcasts and the end of the program.
class IFxnConfigurationHost {
public:
    virtual ~IFxnConfigurationHost() = default;
    virtual bool ProjectIsOpen() = 0;
    // A Yes/No question (a warning when the program ends afterwards); true for Yes.
    virtual bool Ask(const QString& aQuestion, bool aWarning) = 0;
    virtual void ShowError(const QString& aMessage) = 0;
    virtual void ShowInformation(const QString& aMessage) = 0;
    // Posted to every form and registered frame.
    virtual void PostToAllForms(int aMessage) = 0;
    // Raises the settings-changed event.
    virtual void SettingsChanged() = 0;
    // An orderly end of the program, once the dialog has gone.
    virtual void QuitProgram() = 0;
    // The languages: the translation catalogues' codes, a code's locale id, a locale's name
    // (native or English), the active language id, and the code chosen for the next start.
    virtual QStringList LanguageResourceList() = 0;
    virtual std::uint32_t ExtensionToLocale(const QString& aCode) = 0;
    virtual QString LocaleName(std::uint32_t aLocale, bool aNative, const QString& aCode) = 0;
    virtual int ActiveLangId(int aDefaultLangId) = 0;
    virtual void SaveAppLocale(const QString& aCode) = 0;
};

class TFxnConfigurationLogic {
public:
    enum class Page {
        General,
        Importers,
        Compilers,
        CustomPaths,
        Shortcuts,
        ScriptEditor,
        SyntaxHighlighter
    };
    // What a reset group reloads.
    enum class Group { General, Importers, Compilers, CustomPaths, SyntaxHighlighter };

    // A check box: its name, caption, page and the model's getter and setter (Negated: the
    // box shows the opposite of the setting).
    struct CheckField {
        const char* Name;
        const char* Caption;
        Page OnPage;
        Group InGroup;
        bool (IFxnCliOptionsSettings::*Get)();
        void (IFxnCliOptionsSettings::*Set)(bool);
        bool Negated = false;
    };
    // A text field: compilers and custom paths (custom paths have a "Reset" link).
    struct TextField {
        const char* Name;
        const char* Caption;
        Page OnPage;
        Group InGroup;
        QString (IFxnCliOptionsSettings::*Get)();
        void (IFxnCliOptionsSettings::*Set)(const QString&);
    };
    static const std::vector<CheckField>& CheckFields();
    static const std::vector<TextField>& TextFields();
    static int TextFieldIndex(const char* aName);

    // The script editor grid: its rows under their categories.
    enum class ScriptKind { Boolean, Integer, FontName };
    struct ScriptRow {
        const char* Category;
        const char* Caption;
        ScriptKind Kind;
        const char* Key;
        int Minimum = 0;
        int Maximum = 0;
    };
    static const std::vector<ScriptRow>& ScriptRows();

    // The keyboard shortcut grid: an entry per shortcut id under its category.
    struct ShortcutRow {
        const char* Category;
        const char* Id;
        const char* Caption;
    };
    static const std::vector<ShortcutRow>& ShortcutRows();

    // The reset actions in the menu's order (Separator: a line before it).
    enum class ResetEnd { CloseDialog, EndProgram };
    struct ResetAction {
        const char* Name;
        const char* Caption;
        const char* Label;
        bool NeedsClosedProject;
        ResetEnd End;
        bool SeparatorBefore = false;
    };
    static const std::vector<ResetAction>& ResetActions();
    static QString ResetQuestion(const ResetAction& anAction);
    static QString ClosedProjectError();
    static QString LanguageChangedMessage();

    // One entry of the language list.
    struct TFxnLanguageListItem {
        QString FCode;
        std::uint32_t FLocale = 0;
        QString FName;
        QString Text;  // "native (English)"
    };

    static constexpr int kDefaultHttpPort = 8080;
    static constexpr int kFontSizeMin = 5, kFontSizeMax = 72;

    TFxnConfigurationLogic(IFxnCliOptionsSettings& aSettings, IFxnServiceSettings& aSvcSettings,
                           IFxnCliServiceSynEdit& aSynEdit, IFxnConfigurationHost& aHost);

    // Every value from the settings, as when the dialog is shown.
    void Load();
    // Closing with OK: every value stored, the model saved, the broadcasts and the language.
    void Store();

    bool Check(int aField) const { return FChecks[std::size_t(aField)]; }
    void SetCheck(int aField, bool aValue) { FChecks[std::size_t(aField)] = aValue; }
    QString Text(int aField) const { return FTexts[std::size_t(aField)]; }
    void SetText(int aField, const QString& aValue) { FTexts[std::size_t(aField)] = aValue; }
    // The "Reset" link of a custom path: the model's default at once; answers the new text.
    QString ResetPath(int aField);

    int HttpPort() const { return FHttpPort; }
    // The port's text: an integer from 1 to 65535, else the default port.
    void SetHttpPortText(const QString& aText);
    static int PortFromText(const QString& aText);

    QString FontName() const { return FFontName; }
    void SetFontName(const QString& aName) { FFontName = aName; }
    int FontSize() const { return FFontSize; }
    void SetFontSize(int aSize);

    const std::vector<TFxnLanguageListItem>& Languages() const { return FLanguages; }
    // The entry selected (-1: none); the initial one is that of the active language.
    int LanguageIndex() const { return FLanguageIndex; }
    void SetLanguageIndex(int anIndex) { FLanguageIndex = anIndex; }
    QString InitialLangCode() const { return FInitialLangCode; }

    QVariant ScriptValue(const QString& aKey) const { return FScript.value(aKey); }
    void SetScriptValue(const QString& aKey, const QVariant& aValue);

    // A shortcut row: the text its field shows, the value of that text, the pending value
    // (0: unchanged).
    QString ShortcutText(const QString& anId) const { return FShortcutTexts.value(anId); }
    std::uint16_t ShortcutValue(const QString& anId) const;
    std::uint16_t PendingShortcut(const QString& anId) const { return FPending.value(anId, 0); }
    // "Reset" of a row: the default becomes pending.
    void ResetShortcut(const QString& anId);
    // An edited key becomes pending.
    void SetShortcut(const QString& anId, std::uint16_t aValue);

    // Runs a reset action after its question; answers whether it acted (the dialog then closes
    // without storing, or the program ends when the action says so).
    bool RunReset(const QString& aName);
    // Set once an action asked the program to end.
    bool EndProgramRequested() const { return FEndProgram; }

private:
    void loadGroup(Group aGroup);
    void loadLanguages();
    void loadScriptEditor();
    void loadShortcuts();

    IFxnCliOptionsSettings& FSettings;
    IFxnServiceSettings& FSvcSettings;
    IFxnCliServiceSynEdit& FSynEdit;
    IFxnConfigurationHost& FHost;
    std::vector<bool> FChecks;
    std::vector<QString> FTexts;
    int FHttpPort = kDefaultHttpPort;
    QString FFontName;
    int FFontSize = 10;
    std::vector<TFxnLanguageListItem> FLanguages;
    int FLanguageIndex = -1;
    int FInitialLangId = 9;
    QString FInitialLangCode;
    QMap<QString, QVariant> FScript;
    QMap<QString, QString> FShortcutTexts;
    QMap<QString, std::uint16_t> FPending;
    bool FEndProgram = false;
};

// The shortcut editor's key rule: the key with the Shift, Ctrl and Alt held, less the flag of a
// modifier key pressed itself (Ctrl alone is the key Ctrl without Ctrl); 0 for a key without a
// code. aKey and aModifiers as a key event carries them.
std::uint16_t FxnShortcutOfKeyPress(int aKey, Qt::KeyboardModifiers aModifiers);

}  // namespace fxn
