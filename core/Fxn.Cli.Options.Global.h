// Global command-line options and the run mode, filled while the command line is parsed.
#pragma once

#include <QString>
#include <QStringList>

#include "core/Fxn.Cli.Options.h"
#include "platform/container/Container.h"

namespace fxn {

// Holds the options that apply to the whole program rather than to one command: run mode, how much
// is printed, the log file, the help topic to open, the project and the variables. The interface
// is the view for other code and the class below keeps one member per option. Apart from the
// project path, which is normalised in the .cpp file, the setters store what they get. The flags
// are independent, so no setter changes another option.
class IFxnCliOptionsGlobal : public IFxnCliOptions {
public:
    virtual bool GetIsRunningFromCommandLine() const = 0;
    virtual bool GetIsSilent() const = 0;
    virtual bool GetIsVerbose() const = 0;
    virtual bool GetIsVerySilent() const = 0;
    virtual QString GetLogFilePath() const = 0;
    virtual QString GetOpenHelpId() const = 0;
    virtual QString GetOpenHelpCtx() const = 0;
    virtual QString GetProjectPath() const = 0;
    virtual bool GetResetSettings() const = 0;
    // Separate from the build and script options, which each carry a help flag of their own.
    virtual bool GetShowHelp() const = 0;
    // The live lists (compared without regard to case by their users).
    virtual QStringList& GetVariablesNames() = 0;
    // Names and values are two separate lists, and nothing here keeps their lengths equal; code
    // that changes one has to take care of the other.
    virtual QStringList& GetVariablesValues() = 0;
    virtual void SetIsRunningFromCommandLine(bool aValue) = 0;
    virtual void SetIsSilent(bool aValue) = 0;
    virtual void SetIsVerbose(bool aValue) = 0;
    virtual void SetIsVerySilent(bool aValue) = 0;
    virtual void SetLogFilePath(const QString& aValue) = 0;
    virtual void SetOpenHelpId(const QString& aValue) = 0;
    virtual void SetOpenHelpCtx(const QString& aValue) = 0;
    // Stores the path trimmed; a relative path is made absolute against the current folder.
    virtual void SetProjectPath(const QString& aValue) = 0;
    virtual void SetResetSettings(bool aValue) = 0;
    virtual void SetShowHelp(bool aValue) = 0;
    // Replaces the content of the live list, so a reference obtained earlier from
    // GetVariablesNames() shows the new names.
    virtual void SetVariablesNames(const QStringList& aValue) = 0;
    virtual void SetVariablesValues(const QStringList& aValue) = 0;
};

// Starts with every flag off and every text and list empty, which is the state when the command
// line sets nothing.
class TFxnCliOptionsGlobal : public IFxnCliOptionsGlobal {
public:
    bool GetIsRunningFromCommandLine() const override { return FIsRunningFromCommandLine; }
    bool GetIsSilent() const override { return FIsSilent; }
    bool GetIsVerbose() const override { return FIsVerbose; }
    bool GetIsVerySilent() const override { return FIsVerySilent; }
    QString GetLogFilePath() const override { return FLogFilePath; }
    QString GetOpenHelpId() const override { return FOpenHelpId; }
    QString GetOpenHelpCtx() const override { return FOpenHelpCtx; }
    QString GetProjectPath() const override { return FProjectPath; }
    bool GetResetSettings() const override { return FResetSettings; }
    bool GetShowHelp() const override { return FShowHelp; }
    // Returns the member itself, not a copy; the reference is valid as long as this object lives.
    QStringList& GetVariablesNames() override { return FVariablesNames; }
    QStringList& GetVariablesValues() override { return FVariablesValues; }
    void SetIsRunningFromCommandLine(bool aValue) override { FIsRunningFromCommandLine = aValue; }
    void SetIsSilent(bool aValue) override { FIsSilent = aValue; }
    void SetIsVerbose(bool aValue) override { FIsVerbose = aValue; }
    void SetIsVerySilent(bool aValue) override { FIsVerySilent = aValue; }
    void SetLogFilePath(const QString& aValue) override { FLogFilePath = aValue; }
    void SetOpenHelpId(const QString& aValue) override { FOpenHelpId = aValue; }
    void SetOpenHelpCtx(const QString& aValue) override { FOpenHelpCtx = aValue; }
    // The one setter with logic: blank input clears the path, and a relative path is resolved at
    // the time of the call, so a later change of the current folder does not move it.
    void SetProjectPath(const QString& aValue) override;
    void SetResetSettings(bool aValue) override { FResetSettings = aValue; }
    void SetShowHelp(bool aValue) override { FShowHelp = aValue; }
    void SetVariablesNames(const QStringList& aValue) override { FVariablesNames = aValue; }
    void SetVariablesValues(const QStringList& aValue) override { FVariablesValues = aValue; }

private:
    bool FIsRunningFromCommandLine = false;
    bool FIsSilent = false;
    bool FIsVerbose = false;
    bool FIsVerySilent = false;
    QString FLogFilePath;
    QString FOpenHelpId;
    QString FOpenHelpCtx;
    QString FProjectPath;
    bool FResetSettings = false;
    bool FShowHelp = false;
    QStringList FVariablesNames;
    QStringList FVariablesValues;
};

namespace options_global {
// Binds the interface to the class in the container; it has to run before the interface is
// resolved, as the settings class does in its inject().
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
