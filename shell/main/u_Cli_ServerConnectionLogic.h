// The server connection dialogs' rules without widgets: the connection fields (the address, port
// and user of the last connection made come back; the password is typed each time and never
// kept), the connected state and what it enables, Connect, the project list with
// Refresh, Open, New (its name checked and made a file name), Delete and Cancel, and the reaction
// to the connection message. The data connection and the project commands are reached through
// IFxnServerSession; questions, messages and the name dialog through the callbacks.
#pragma once

#include <functional>
#include <memory>
#include <QString>
#include <QStringList>

namespace fxn {

class IFxnServerSession {
public:
    virtual ~IFxnServerSession() = default;
    // The TCP channel is active.
    virtual bool Connected() = 0;
    // Connects, logs in and answers the project list; raises on failure (the data connection
    // has told the user), the channel then inactive.
    virtual QStringList Connect(const QString& aHost, const QString& aPort,
                                const QString& aUserName, const QString& aPassword) = 0;
    virtual QStringList ListProjects() = 0;
    // False when the server refuses (a project open elsewhere, for one).
    virtual bool DeleteProject(const QString& aFileName) = 0;
    // Deactivates the channel and puts the services back on the in-process library.
    virtual void Cancel() = 0;
    virtual bool OpenProject(const QString& aFileName) = 0;
    virtual bool NewProject(const QString& aTitle, const QString& aFileName) = 0;
    virtual void CloseProject() = 0;
    // A line of the log (host, port and user; never a password).
    virtual void LogError(const QString& aText) = 0;
    // The address, port and user of the last connection made, kept for the next time (never a
    // password); false when none is kept.
    virtual bool Remembered(QString& aHost, QString& aPort, QString& aUserName) { return false; }
    virtual void Remember(const QString& aHost, const QString& aPort, const QString& aUserName) {}
};
// The session of the running data connection and command module.
std::unique_ptr<IFxnServerSession> FxnServerSession();

class TFxnServerConnectionLogic {
public:
    // The fields start from the last connection made, when one is kept.
    explicit TFxnServerConnectionLogic(IFxnServerSession& aSession);

    QString Address = QStringLiteral("127.0.0.1");
    QString Port = QStringLiteral("8095");
    QString UserName;
    QString Password;

    bool Connected() const { return FSession.Connected(); }
    bool ConnectEnabled() const { return !Connected(); }
    bool ProjectsEnabled() const { return Connected(); }
    bool OpenEnabled() const { return Connected() && FChecked >= 0; }
    // The warning shown before Connect for an address that is not this machine.
    bool UnencryptedWarningVisible() const { return !IsLoopbackAddress(Address); }
    static bool IsLoopbackAddress(const QString& anAddress);
    static QString UnencryptedWarning();

    const QStringList& Projects() const { return FProjects; }
    int Checked() const { return FChecked; }
    void Check(int anIndex) {
        FChecked = anIndex >= 0 && anIndex < FProjects.size() ? anIndex : -1;
    }

    // Connect: true when connected and listed; a failure is logged (host, port, user) and
    // leaves the dialog disconnected for another try.
    bool Connect();
    // The server's projects, the list emptied first.
    void Refresh();
    // Open the checked project: true when it opened (the dialog closes).
    bool Open();
    // New: asks for the name; true when the project was made and left open (the dialog closes).
    bool New();
    // Delete the checked project after a question.
    void Delete();
    // Cancel: back to the in-process library.
    void Cancel();
    // The connection message: connected lists the projects, disconnected empties the list;
    // ignored while Connect runs (it lists itself).
    void ConnectionChanged(bool isConnected);

    // The file name of a new project: the trimmed name plus ".fxn" (unless it ends so); empty
    // for a name that is empty, ".", "..", or holds a control character or one of / \ : * ? " < >
    // |.
    static QString NewProjectFileName(const QString& aName);

    std::function<bool(const QString& aText)> OnAsk;
    std::function<void(const QString& aText, bool isError)> OnTell;
    // The name dialog: true with the name and the "Open project" state when confirmed.
    std::function<bool(QString& aName, bool& doOpen)> OnRequestNewProjectName;
    // The list changed (the window shows it again).
    std::function<void()> OnListChanged;

private:
    void setList(QStringList aProjects);

    IFxnServerSession& FSession;
    QStringList FProjects;
    int FChecked = -1;
    bool FConnecting = false;
};

}  // namespace fxn
