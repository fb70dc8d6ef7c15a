// Options of the script command.
#pragma once

#include <QString>

#include "core/Fxn.Cli.Options.h"
#include "platform/container/Container.h"

namespace fxn {

// Carries the script command's input, either as script text or as a file name, together with its
// help flag. The setters store their values unchanged.
class IFxnCliOptionsScript : public IFxnCliOptions {
public:
    virtual QString GetScriptContent() const = 0;
    virtual QString GetScriptFileName() const = 0;
    virtual bool GetShowHelp() const = 0;
    virtual void SetScriptContent(const QString& aValue) = 0;
    virtual void SetScriptFileName(const QString& aValue) = 0;
    virtual void SetShowHelp(bool aValue) = 0;
};

// Content and file name are kept side by side: setting one does not clear the other, so the reader
// of the options decides which takes precedence.
class TFxnCliOptionsScript : public IFxnCliOptionsScript {
public:
    QString GetScriptContent() const override { return FScriptContent; }
    QString GetScriptFileName() const override { return FScriptFileName; }
    bool GetShowHelp() const override { return FShowHelp; }
    // The text is neither trimmed nor parsed here.
    void SetScriptContent(const QString& aValue) override { FScriptContent = aValue; }
    void SetScriptFileName(const QString& aValue) override { FScriptFileName = aValue; }
    void SetShowHelp(bool aValue) override { FShowHelp = aValue; }

private:
    QString FScriptContent;
    QString FScriptFileName;
    bool FShowHelp = false;
};

namespace options_script {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
