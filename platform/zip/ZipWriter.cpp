// Writing zip packages through libzip.
#include "platform/zip/ZipWriter.h"

#include <zip.h>
#include <QFile>
#include <QFileInfo>

namespace fxn::zip {

namespace {

// Builds a zip package through libzip: AddFile registers sources one at a time, and Close does the
// actual reading, compressing and writing. The handle doubles as the state of the writer, since a
// null handle means closed and makes later calls raise. During Close, libzip calls onProgress with
// a fraction, which becomes a whole percent for the caller's function. A writer destroyed with a
// handle still open discards its work.
[[noreturn]] void Fail(const QString& aText) {
    throw ZipError(aText.toStdString());
}

struct Progress {
    const std::function<void(int)>* report;
    // Starts at -1, a value no percent takes, so that 0 is reported too.
    int last = -1;
};

void onProgress(zip_t*, double aDone, void* aState) {
    auto* p = static_cast<Progress*>(aState);
    // Rounds to the nearest percent: 0.423 gives 42 and 0.427 gives 43. Repeats of the last value
    // are dropped.
    const int percent = static_cast<int>(aDone * 100 + 0.5);
    if (percent == p->last || !*p->report) return;
    p->last = percent;
    (*p->report)(percent);
}

}  // namespace

Writer::Writer(const QString& aFileName) : FFileName(aFileName) {
    int error = 0;
    FZip = zip_open(QFile::encodeName(aFileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!FZip) Fail(QStringLiteral("\"%1\" can't be created: %2").arg(aFileName, ErrorText(error)));
}

Writer::~Writer() {
    if (FZip) zip_discard(FZip);
}

void Writer::AddFile(const QString& aEntryName, const QString& aSourcePath, bool isStored) {
    if (!FZip) Fail(QStringLiteral("the package \"%1\" is closed").arg(FFileName));
    const QString refusal = Archive::CheckEntryName(aEntryName);
    if (!refusal.isEmpty()) Fail(refusal);
    if (!QFileInfo(aSourcePath).isFile())
        Fail(QStringLiteral("\"%1\" is not a regular file").arg(aSourcePath));
    const QByteArray name = aEntryName.toUtf8();
    // The comparison is exact, so names that differ only in case count as two entries.
    if (zip_name_locate(FZip, name.constData(), 0) >= 0)
        Fail(QStringLiteral("\"%1\" is added twice").arg(aEntryName));
    // Covers the file from offset 0 to its end (-1). The source has to stay readable until Close.
    zip_source_t* source = zip_source_file(FZip, QFile::encodeName(aSourcePath).constData(), 0, -1);
    if (!source)
        Fail(QStringLiteral("\"%1\" can't be read: %2")
                 .arg(aSourcePath, QString::fromUtf8(zip_strerror(FZip))));
    const zip_int64_t index = zip_file_add(FZip, name.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // libzip takes over the source only when the add succeeds. After a failure it is still
        // ours to free, and after a success it must not be freed here.
        zip_source_free(source);
        Fail(QStringLiteral("\"%1\" can't be added: %2")
                 .arg(aEntryName, QString::fromUtf8(zip_strerror(FZip))));
    }
    if (zip_set_file_compression(FZip, static_cast<zip_uint64_t>(index),
                                 isStored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0)
        Fail(QStringLiteral("\"%1\": %2").arg(aEntryName, QString::fromUtf8(zip_strerror(FZip))));
}

void Writer::Close(const std::function<void(int)>& anOnProgress) {
    if (!FZip) Fail(QStringLiteral("the package \"%1\" is closed").arg(FFileName));
    Progress progress{&anOnProgress};
    zip_register_progress_callback_with_state(FZip, 0.01, onProgress, nullptr, &progress);
    if (zip_close(FZip) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(FZip));
        // The callback state lives in this stack frame, and a failed zip_close leaves the archive
        // open, so the callback is removed before the handle is discarded.
        zip_register_progress_callback_with_state(FZip, 0, nullptr, nullptr, nullptr);
        zip_discard(FZip);
        FZip = nullptr;
        Fail(QStringLiteral("\"%1\" can't be written: %2").arg(FFileName, why));
    }
    // A successful zip_close has freed the archive. Clearing the pointer keeps the destructor from
    // discarding it again.
    FZip = nullptr;
}

}  // namespace fxn::zip
