// The server's global options: listening flags, the TCP port and the projects folder. The first
// registration of the server's container.
#pragma once

#include <QString>

namespace fxn::container {
class Container;
}

namespace fxn::svr {

// The options interface family of the server (not a service).
class IFxnSvrOptions {
public:
    virtual ~IFxnSvrOptions() = default;
};

class IFxnSvrOptionsGlobal : public IFxnSvrOptions {
public:
    virtual bool GetDoNotListenAtStartup() = 0;
    virtual void SetDoNotListenAtStartup(bool aValue) = 0;
    virtual bool GetIsRunningFromCommandLine() = 0;
    virtual void SetIsRunningFromCommandLine(bool aValue) = 0;
    virtual int GetPort() = 0;
    virtual void SetPort(int aValue) = 0;
    virtual QString GetProjectsPath() = 0;
    virtual void SetProjectsPath(const QString& aValue) = 0;
};

class TFxnSvrOptionsGlobal : public IFxnSvrOptionsGlobal {
public:
    TFxnSvrOptionsGlobal();

    bool GetDoNotListenAtStartup() override { return FDoNotListenAtStartup; }
    void SetDoNotListenAtStartup(bool aValue) override { FDoNotListenAtStartup = aValue; }
    bool GetIsRunningFromCommandLine() override { return FIsRunningFromCommandLine; }
    void SetIsRunningFromCommandLine(bool aValue) override { FIsRunningFromCommandLine = aValue; }
    int GetPort() override { return FPort; }
    void SetPort(int aValue) override { FPort = aValue; }
    QString GetProjectsPath() override { return FProjectsPath; }
    void SetProjectsPath(const QString& aValue) override { FProjectsPath = aValue; }

private:
    bool FDoNotListenAtStartup = false;
    bool FIsRunningFromCommandLine = false;
    qint32 FPort = 8095;
    QString FProjectsPath;
};

// The user's documents folder with a trailing separator: $XDG_DOCUMENTS_DIR, else ~/Documents.
QString SvrDocumentsFolder();

namespace svr_options_global {
void RegisterTypes(fxn::container::Container& aContainer);
}

}  // namespace fxn::svr
