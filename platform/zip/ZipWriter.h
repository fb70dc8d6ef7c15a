// Writing zip packages from files on disk: entries stored or deflated in the order they are
// added, the package written at the end to a temporary file beside it and renamed over the old one.
#pragma once

#include <functional>
#include <QString>

#include "platform/zip/ZipArchive.h"

struct zip;

namespace fxn::zip {

class Writer {
public:
    // Starts a new, empty package (an existing file of that name is replaced only by Close);
    // raises ZipError when the package cannot be started there.
    explicit Writer(const QString& aFileName);
    // Without Close the package is discarded and the old file stays as it was.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Adds a regular file under aEntryName ("/" separated, as CheckEntryName accepts), stored
    // as it is or deflated. The file is read by Close. Raises ZipError for a refused name, a
    // name already added or a source that is not a regular file.
    void AddFile(const QString& aEntryName, const QString& aSourcePath, bool isStored);

    // Reads every source and writes the package, reporting the percent done (0 to 100, each
    // value once); raises ZipError with libzip's reason when it cannot.
    void Close(const std::function<void(int)>& anOnProgress = {});

private:
    ::zip* FZip = nullptr;
    QString FFileName;
};

}  // namespace fxn::zip
