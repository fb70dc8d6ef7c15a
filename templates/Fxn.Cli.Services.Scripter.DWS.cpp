// The script host on our script engine: compile, run, run one function, messages and output.
#include "templates/Fxn.Cli.Services.Scripter.DWS.h"

namespace fxn {

// The engine is owned by this host and the callback captures the bare host pointer, so the
// callback cannot outlive the object it prints through.
TFxnCliServiceScripter_DWS::TFxnCliServiceScripter_DWS()
    : FDwsCompiler(std::make_unique<script::Engine>()) {
    // Output is passed on at once, piece by piece.
    FDwsCompiler->output = [this](const QString& piece) { DoPrint(piece); };
}

TFxnCliServiceScripter_DWS::~TFxnCliServiceScripter_DWS() {
    // The program goes before the engine that compiled it. The explicit resets keep that order
    // even if the two members change places in the class.
    FDwsProgram.reset();
    FDwsCompiler.reset();
}

// Both lookups are optional. The log is only pointed to, never owned, and stays null without a
// registration; a missing API registration is made up for later by RegisterAll or
// SetVariableAddress_GeneratorInfo, whichever runs first.
void TFxnCliServiceScripter_DWS::inject(container::Container& c) {
    if (c.isRegistered<IFxnServiceDebugLogging>()) FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
    if (c.isRegistered<IFxnCliServiceScripter_Registration>())
        FSvcDwsRegistration = c.create<IFxnCliServiceScripter_Registration>();
}

// Appends to the list without clearing it, so each caller empties its list before the engine call.
// Every message gets the name of the currently loaded script as its module.
void TFxnCliServiceScripter_DWS::AddMessages(TFxnScriptMessageList& aList,
                                             const QList<script::Message>& aMessages) {
    for (const auto& m : aMessages) {
        TFxnScriptMessage msg;
        msg.col = m.column;
        msg.line = m.line;
        msg.msg = m.text;
        msg.module = FCurrentScriptName;
        // Whatever is neither an error nor a warning is filed as information.
        msg.kind = m.kind == script::MessageKind::Error     ? TFxnCliServiceLoggingLevel::llError
                   : m.kind == script::MessageKind::Warning ? TFxnCliServiceLoggingLevel::llWarning
                                                             : TFxnCliServiceLoggingLevel::llInfo;
        aList.push_back(msg);
    }
}

// Errors in the script come back as false plus messages, in silent mode or not; isSilent only
// decides whether an exception is swallowed or passed on.
bool TFxnCliServiceScripter_DWS::CompileScript(bool isSilent) {
    try {
        // The old program is dropped first, so a compile that throws leaves nothing that RunScript
        // could run by mistake.
        FDwsProgram.reset();
        FMessagesCompileTime.clear();
        QList<script::Message> messages;
        FDwsProgram = FDwsCompiler->compile(FScriptContent, FCurrentScriptName, FUseHtmlFilter, messages);
        AddMessages(FMessagesCompileTime, messages);
        return !FDwsProgram->hasErrors();
    } catch (std::exception& e) {
        // The exception is logged before isSilent is looked at, so a silent failure still leaves a
        // trace.
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TFxnCliServiceScripter_DWS.CompileScript(%1)")
                                                  .arg(isSilent ? "True" : "False"));
        if (isSilent) return false;
        throw;
    }
}

bool TFxnCliServiceScripter_DWS::RunScript(bool isSilent) {
    try {
        // Cleared before the program is checked, so a run that cannot start does not show the
        // messages of the one before.
        FMessagesRunTime.clear();
        // Every run needs a new compile: the program is released whatever happens.
        std::unique_ptr<script::Program> program = std::move(FDwsProgram);
        // Thrown inside the try block on purpose of the common path: the handler below logs it,
        // and a silent caller gets false.
        if (!program) throw EFxnScripter(QStringLiteral("No compiled script to run"));
        QList<script::Message> messages;
        bool ok = FDwsCompiler->execute(*program, messages);
        AddMessages(FMessagesRunTime, messages);
        return ok;
    } catch (std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TFxnCliServiceScripter_DWS.RunScript(%1)")
                                                  .arg(isSilent ? "True" : "False"));
        if (isSilent) return false;
        throw;
    }
}

// Unlike RunScript this leaves FDwsProgram in place, so several functions can be called after one
// compile.
QVariant TFxnCliServiceScripter_DWS::RunFunction(const QString& aFunctionName, const QVariantList& aArgs,
                                                 bool isSilent) {
    // This is a valid variant that holds a null pointer, not the invalid variant a plain
    // QVariant() would give.
    const QVariant null(QMetaType::fromType<std::nullptr_t>());
    try {
        if (!FDwsProgram) throw EFxnScripter(QStringLiteral("No compiled script"));
        // An undeclared function is no error: nothing is logged or thrown, and the run-time
        // messages of the previous run stay as they were.
        if (!FDwsCompiler->findSymbol(*FDwsProgram, aFunctionName)) return null;
        FMessagesRunTime.clear();
        QList<script::Message> messages;
        FDwsCompiler->beginExecution(*FDwsProgram);
        QVariant result;
        try {
            result = FDwsCompiler->callFunction(aFunctionName, aArgs, messages);
        } catch (...) {
            // Once execution has begun it must be ended exactly once on either way out. Catching
            // everything here also covers exceptions that do not derive from std::exception, which
            // the outer handler lets through.
            FDwsCompiler->endExecution();
            throw;
        }
        FDwsCompiler->endExecution();
        // Stored before the error check, so the messages can still be read after the throw below.
        AddMessages(FMessagesRunTime, messages);
        bool failed = false;
        // Only an error makes the call fail; with a single warning in the list the flag stays
        // false and the result is returned.
        for (const auto& m : messages) failed |= m.kind == script::MessageKind::Error;
        if (failed) throw EFxnScripter(messages.first().text);
        return result;
    } catch (std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TFxnCliServiceScripter_DWS.RunFunction(\"%1\", ARRAY, %2)")
                                                  .arg(aFunctionName, isSilent ? "True" : "False"));
        if (isSilent) return null;
        throw;
    }
}

void TFxnCliServiceScripter_DWS::RegisterAll() {
    try {
        // A registration that was injected or set earlier is kept; the default one is created only
        // when there is none.
        if (!FSvcDwsRegistration) FSvcDwsRegistration = std::make_shared<TFxnCliServiceScripter_DWS_Registration>();
        FSvcDwsRegistration->RegisterAll(*FDwsCompiler);
    } catch (std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TFxnCliServiceScripter_DWS.RegisterAll()"));
        throw;
    }
}

// Passes on the address of the caller's pointer, not the context it points to.
void TFxnCliServiceScripter_DWS::SetVariableAddress_GeneratorInfo(TFxnGeneratorInfo** anAddress) {
    try {
        FGeneratorInfoAddress = anAddress;
        // The same lazy creation as in RegisterAll, so the two can be called in either order and
        // still work on one registration object.
        if (!FSvcDwsRegistration) FSvcDwsRegistration = std::make_shared<TFxnCliServiceScripter_DWS_Registration>();
        FSvcDwsRegistration->SetVariableAddress_GeneratorInfo(anAddress);
    } catch (std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TFxnCliServiceScripter_DWS.SetVariableAddress_GeneratorInfo(%1)")
                                                  .arg(quintptr(anAddress)));
        throw;
    }
}

}  // namespace fxn
