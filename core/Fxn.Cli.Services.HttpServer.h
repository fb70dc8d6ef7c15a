// The local preview server: serves the files of one folder over HTTP on the loopback addresses,
// with a listing of the folder's HTML files when a file is missing and an error page otherwise.
#pragma once

#include <memory>
#include <QHash>
#include <QString>

#include "core/Fxn.Cli.Services.h"
#include "platform/container/Container.h"
#include "platform/container/Exception.h"

namespace fxn {

namespace http {
class LocalHttpServer;
struct Reply;
struct Request;
}  // namespace http
class IFxnServiceDebugLogging;
class IFxnServiceFiles;

FXN_DECLARE_EXCEPTION(EFxnHttpServer, Exception);

class IFxnCliServiceHttpServer : public virtual IFxnCliService {
public:
    virtual bool IsActive() = 0;
    virtual void SetBasePath(const QString& aFolder) = 0;
    virtual void SetPort(int aPort) = 0;
    // Raises when the port is outside 1 to 65535 or cannot be bound.
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

class TFxnCliServiceHttpServer : public TFxnCliService, public IFxnCliServiceHttpServer {
public:
    FXN_CLASS_NAME(TFxnCliServiceHttpServer)
    TFxnCliServiceHttpServer();
    ~TFxnCliServiceHttpServer() override;
    void inject(container::Container& c);

    bool IsActive() override;
    void SetBasePath(const QString& aFolder) override { FBasePath = aFolder; }
    void SetPort(int aPort) override { FPort = aPort; }
    void Start() override;
    void Stop() override;

    // The content type of a file name by its last extension, lower case.
    QString ContentTypeOf(const QString& aFileName) const;
    // The local file a decoded request path names, canonical and inside the served folder;
    // empty when there is no such file.
    QString MapToLocalFile(const QString& aPath) const;
    // The generated page around a heading, a subheading and a body.
    static QString ErrorPage(const QString& aHeading, const QString& aSubHeading,
                             const QString& aBody);

private:
    http::Reply answer(const http::Request& request);
    http::Reply notFound();

    QString FBasePath;
    QHash<QString, QString> FContentTypes;
    int FPort = 8080;
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    IFxnServiceFiles* FSvcFiles = nullptr;
    std::unique_ptr<http::LocalHttpServer> FServer;
};

namespace services_httpserver {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
