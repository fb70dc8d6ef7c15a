// Ending a write through QSaveFile so that a file the disk cut short never replaces the old one.
#pragma once

#include <QSaveFile>
#include <QString>

namespace fxn::files {

// Renames the temporary file over the target only when every byte written reached the disk;
// otherwise removes it, leaves the old file as it was and returns false with the system's reason
// in `aError`. QSaveFile::commit alone flushes its buffer without looking at the result: on a full
// disk it renames a file cut short (or empty) over the old one and reports success.
inline bool CommitSaveFile(QSaveFile& aFile, QString* aError = nullptr) {
    if (aFile.error() == QFileDevice::NoError && aFile.flush() &&
        aFile.error() == QFileDevice::NoError && aFile.commit())
        return true;
    if (aError) *aError = aFile.errorString();
    aFile.cancelWriting();
    return false;
}

// Writes `aBytes` as the whole new content of `aPath` through a temporary file (see above).
inline bool SaveFileWhole(const QString& aPath, const QByteArray& aBytes,
                          QString* aError = nullptr) {
    QSaveFile file(aPath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (aError) *aError = file.errorString();
        return false;
    }
    if (file.write(aBytes) != aBytes.size()) {
        if (aError) *aError = file.errorString();
        file.cancelWriting();
        return false;
    }
    return CommitSaveFile(file, aError);
}

}  // namespace fxn::files
