// The script system library (unit "FxnSystem": shared type names and constants, StringReplace,
// string lists, object lists and streams) and the global text and colour functions that open the
// unit "FxnApi".
//
// Native objects: TGraphic wraps a TFxnScriptGraphic, TStrings/TStringList wrap a
// TFxnScriptStringList, TList a TFxnScriptObjectList (both hold the script objects themselves),
// TStream/TMemoryStream a TFxnScriptStream (a byte buffer with a position; a plain TStream has no
// storage and fails reads and writes with "Abstract error"). Objects a script creates are owned:
// Free runs the destructor once, a second use is the engine's "Object already destroyed" run-time
// error, and an object dropped without Free is freed through ReleaseSystemObject from the engine's
// release hook.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/Fxn.Cli.Services.Strings.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "templates/Fxn.Cli.Services.Scripter.DWS.Registration.h"

namespace fxn {

FXN_DECLARE_EXCEPTION(EFxnScriptListError, Exception);
FXN_DECLARE_EXCEPTION(EFxnScriptStreamError, Exception);

struct TFxnScriptStringList {
    QStringList Strings;
    QList<script::Value> Objects;  // one per string; nil when none
    bool Sorted = false;
    bool CaseSensitive = false;
    int Duplicates = 0;  // 0 ignore, 1 accept, 2 error

    int Compare(const QString& a, const QString& b) const;
    bool Find(const QString& s, int& index) const;
    int IndexOf(const QString& s) const;
    int Add(const QString& s, const script::Value& obj);
    void Insert(int index, const QString& s, const script::Value& obj);
    void Sort();
    void Check(int index) const;
    QString Name(int index) const;
    int IndexOfName(const QString& name) const;
    QString Text() const;
    void SetText(const QString& text);
    QString CommaText() const;
    void SetCommaText(const QString& text);
};

struct TFxnScriptObjectList {
    QList<script::Value> Items;
    void Check(int index) const;
    int IndexOf(const script::Value& obj) const;
};

struct TFxnScriptStream {
    // Largest size a memory stream may reach; growing beyond raises "Stream too large".
    static constexpr qint64 kMaxSize = qint64(1) << 31;
    bool Memory = false;
    QByteArray Data;
    qint64 Position = 0;
    QByteArray Read(qint64 count);
    void Write(const QByteArray& bytes);
};

// The native graphic: a picture in a format (a file suffix such as "png"); one without a format
// (created by a script) holds no picture, and loading, saving and resizing fail with
// "Abstract error".
struct TFxnScriptGraphic {
    QString Format;
    QImage Image;
};

// Frees a native object of the system library that a script dropped undestroyed; false when the
// class is not one of this library's.
bool ReleaseSystemObject(const QString& aClassName, void* aNative);

// Declares the content of "FxnSystem".
class TDwsReg_System : public TDwsRegistrar {
public:
    void RegisterInUnit(script::Unit& aUnit) override;
};

// Declares the global text and colour functions of "FxnApi".
class TDwsReg_Functions : public TDwsRegistrar {
public:
    TDwsReg_Functions(IFxnCliServiceUtils& aUtils, IFxnCliServiceStrings& aStrings)
        : FSvcUtils(aUtils), FSvcStrings(aStrings) {}
    void RegisterInUnit(script::Unit& aUnit) override;

private:
    IFxnCliServiceUtils& FSvcUtils;
    IFxnCliServiceStrings& FSvcStrings;
};

}  // namespace fxn
