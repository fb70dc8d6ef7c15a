// The command-line log: marked lines on the console by the silent, very-silent and verbose
// options, and every line appended to an optional log file.
#pragma once

#include <cstdint>
#include <memory>
#include <QFile>
#include <QString>
#include <QVariantList>

#include "core/Fxn.Cli.Services.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

class IFxnCliOptionsGlobal;
class IFxnCliServiceConsole;

class IFxnCliServiceLogging : public virtual IFxnCliService {
public:
    // Opens the log file named by the global options, at its end; raises when it cannot.
    virtual void InitLogging() = 0;
    virtual void LogRaw(const QString& aValue) = 0;
    virtual void LogRaw(const QString& aFormat, const QVariantList& aData) = 0;
    // Text that the next LogRaw continues: written without a line end.
    virtual void LogRawPart(const QString& aValue) = 0;
    virtual void Log(const QString& aValue, TFxnCliServiceLoggingLevel aLevel,
                     const QString& aService) = 0;
    virtual void Log(const QString& aFormat, const QVariantList& aData,
                     TFxnCliServiceLoggingLevel aLevel, const QString& aService) = 0;
    virtual void LogInfo(const QString& aValue, const QString& aService) = 0;
    virtual void LogInfo(const QString& aFormat, const QVariantList& aData,
                         const QString& aService) = 0;
    virtual void LogVerbose(const QString& aValue, const QString& aService) = 0;
    virtual void LogVerbose(const QString& aFormat, const QVariantList& aData,
                            const QString& aService) = 0;
    virtual void LogWarning(const QString& aValue, const QString& aService) = 0;
    virtual void LogWarning(const QString& aFormat, const QVariantList& aData,
                            const QString& aService) = 0;
    virtual void LogError(const QString& aValue, const QString& aService) = 0;
    virtual void LogError(const QString& aFormat, const QVariantList& aData,
                          const QString& aService) = 0;
    // Never waits: the terminal keeps the output after the program ends (the key wait was
    // for a console window that closes with the program).
    virtual void WaitForUserInput() = 0;
};

// Fills a format with "%s", "%d" (and "%%") placeholders from the arguments, in order.
QString FxnFormat(const QString& aFormat, const QVariantList& aData);

class TFxnCliServiceLogging : public TFxnCliService, public IFxnCliServiceLogging {
public:
    FXN_CLASS_NAME(TFxnCliServiceLogging)
    ~TFxnCliServiceLogging() override;
    void inject(container::Container& c);

    void InitLogging() override;
    void LogRaw(const QString& aValue) override;
    void LogRaw(const QString& aFormat, const QVariantList& aData) override;
    void LogRawPart(const QString& aValue) override;
    void Log(const QString& aValue, TFxnCliServiceLoggingLevel aLevel,
             const QString& aService) override;
    void Log(const QString& aFormat, const QVariantList& aData, TFxnCliServiceLoggingLevel aLevel,
             const QString& aService) override;
    void LogInfo(const QString& aValue, const QString& aService) override;
    void LogInfo(const QString& aFormat, const QVariantList& aData,
                 const QString& aService) override;
    void LogVerbose(const QString& aValue, const QString& aService) override;
    void LogVerbose(const QString& aFormat, const QVariantList& aData,
                    const QString& aService) override;
    void LogWarning(const QString& aValue, const QString& aService) override;
    void LogWarning(const QString& aFormat, const QVariantList& aData,
                    const QString& aService) override;
    void LogError(const QString& aValue, const QString& aService) override;
    void LogError(const QString& aFormat, const QVariantList& aData,
                  const QString& aService) override;
    void WaitForUserInput() override;

    // The marked line of a level: "%s [%s] - %s" from marker, upper-cased tag and text.
    static QString FormatLine(const QString& aValue, TFxnCliServiceLoggingLevel aLevel,
                              const QString& aService);

private:
    void WriteFileLine(const QString& aValue);
    void WriteFileText(const QByteArray& aBytes);

    IFxnCliOptionsGlobal* FOptionGlobal = nullptr;
    IFxnCliServiceConsole* FSvcConsole = nullptr;
    std::unique_ptr<QFile> FLogFileWriter;
};

namespace services_logging {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
