// Zip packages made by the tests with libzip: any name, any kind of entry.
#pragma once

#include <sys/stat.h>
#include <zip.h>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <vector>

struct TestZipEntry {
    QString Name;
    QByteArray Data;
    unsigned Mode = S_IFREG | 0644;  // Unix type and permissions
};

// Writes the package; false when libzip refuses.
inline bool MakeTestZip(const QString& aPath, const std::vector<TestZipEntry>& anEntries) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(aPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    std::vector<QByteArray> keep;
    keep.reserve(anEntries.size());
    for (const TestZipEntry& e : anEntries) {
        keep.push_back(e.Data);
        zip_source_t* s = zip_source_buffer(z, keep.back().constData(),
                                            static_cast<zip_uint64_t>(keep.back().size()), 0);
        const zip_int64_t i =
            zip_file_add(z, e.Name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (i < 0) {
            zip_source_free(s);
            zip_discard(z);
            return false;
        }
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(e.Mode) << 16);
    }
    return zip_close(z) == 0;
}
