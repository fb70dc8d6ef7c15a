// The engine-neutral half of the script host: loading, naming and the print event.
#include "templates/Fxn.Cli.Services.Scripter.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace fxn {

TFxnCliServiceScripter::TFxnCliServiceScripter() {
    // isBuilt is tested first, so an unbuilt locator is never asked for the service. The pointer
    // then stays null, which is why each use of the log tests it.
    if (container::ServiceLocator::global().isBuilt() &&
        container::ServiceLocator::global().isRegistered<IFxnServiceDebugLogging>())
        FSvcDebugLogging = &container::ServiceLocator::global().resolve<IFxnServiceDebugLogging>();
}

bool TFxnCliServiceScripter::LoadFromFile(const QString& aScriptFilePath, const QString& aScriptName) {
    try {
        // Emptied before the file is touched, so a failed load cannot leave the previous script in
        // place.
        FCurrentScriptName.clear();
        FScriptContent.clear();
        QFile file(aScriptFilePath);
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) return false;
        QByteArray bytes = file.readAll();
        // A byte-order mark selects UTF-8 or UTF-16; without one the system code page (UTF-8).
        auto encoding = QStringConverter::encodingForData(bytes);
        QStringDecoder decode(encoding.value_or(QStringConverter::Utf8));
        QString text = decode(bytes);
        // The compiler must not see a byte-order mark as the first character, so one that survived
        // decoding is removed.
        if (!text.isEmpty() && text[0] == QChar(0xFEFF)) text.remove(0, 1);
        // A blank name counts as none: "/a/b/x.pas" is then named "x.pas".
        QString name = aScriptName.trimmed().isEmpty() ? QFileInfo(aScriptFilePath).fileName() : aScriptName;
        return LoadFromString(text, name);
    } catch (std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TFxnCliServiceScripter.LoadFromFile(\"%1\", \"%2\")")
                                                  .arg(aScriptFilePath, aScriptName));
        throw;
    }
}

// Only stores text and name; compiling is a separate step.
bool TFxnCliServiceScripter::LoadFromString(const QString& aScriptContent, const QString& aScriptName) {
    FCurrentScriptName = aScriptName.trimmed().isEmpty() ? QStringLiteral("script") : aScriptName;
    FScriptContent = aScriptContent;
    return true;
}

// The event is created on first request. Until then DoPrint finds no event and drops the output.
TFxnScriptPrintEvent& TFxnCliServiceScripter::OnPrint() {
    if (!FOnPrint) FOnPrint = std::make_unique<TFxnScriptPrintEvent>();
    return *FOnPrint;
}

void TFxnCliServiceScripter::DoPrint(const QString& aText) {
    if (!aText.isEmpty() && FOnPrint) FOnPrint->Invoke(aText);
}

}  // namespace fxn
