// Reading zip packages through libzip.
#include "platform/zip/ZipArchive.h"

#include <sys/stat.h>
#include <zip.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <vector>

namespace fxn::zip {

namespace {

// Opens a zip package through libzip, describes its entries by index, inflates them under running
// byte caps and unpacks a whole package into a folder. The constructor owns the libzip handle from
// then on, and the destructor discards it. Reads funnel through ReadTo, which adds to one
// archive-wide byte count, so the total cap spans entries. ExtractAll first judges all entries by
// name and kind, then makes a second pass over the same indexes to create folders and write files.
// Failures leave as exceptions, with the entry or package named in the text.
QString Text(const char* aFormat, const QString& anArg) {
    return QString::fromUtf8(aFormat).arg(anArg);
}

[[noreturn]] void Fail(const QString& aText) {
    throw ZipError(aText.toStdString());
}

}  // namespace

// Works on a local error object, so it needs no open archive. That lets a failed zip_open, which
// leaves only a code, be explained too. The text is copied before zip_error_fini releases the
// object that holds it.
QString ErrorText(int aCode) {
    zip_error_t e;
    zip_error_init_with_code(&e, aCode);
    const QString why = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return why;
}

Archive::Archive(const QString& aFileName, Limits aLimits) : FLimits(aLimits) {
    int error = 0;
    FZip = zip_open(QFile::encodeName(aFileName).constData(), ZIP_RDONLY, &error);
    if (!FZip) Fail(QStringLiteral("\"%1\" can't be opened: %2").arg(aFileName, ErrorText(error)));
    const zip_int64_t n = zip_get_num_entries(FZip, 0);
    if (n < 0) {
        // A throwing constructor never reaches the destructor, so the handle has to be discarded
        // here before Fail.
        zip_discard(FZip);
        FZip = nullptr;
        Fail(QStringLiteral("\"%1\" has no readable list of entries").arg(aFileName));
    }
    // Compared while still 64 bits wide, before the count is narrowed to int. With the default cap
    // 10000 entries pass and 10001 are refused.
    if (n > FLimits.MaxEntries) {
        zip_discard(FZip);
        FZip = nullptr;
        throw ZipLimitError(QStringLiteral("\"%1\" holds %2 entries, more than the %3 a package "
                                           "may hold")
                                .arg(aFileName)
                                .arg(qint64(n))
                                .arg(FLimits.MaxEntries)
                                .toStdString());
    }
    FCount = static_cast<int>(n);
}

Archive::~Archive() {
    if (FZip) zip_discard(FZip);
}

// Valid indexes run from 0 to Count() - 1. Only the directory data is consulted here, so nothing
// is inflated and the byte count stays as it is.
Entry Archive::At(int anIndex) const {
    if (anIndex < 0 || anIndex >= FCount) Fail(QStringLiteral("no entry %1").arg(anIndex));
    Entry e;
    const char* name = zip_get_name(FZip, static_cast<zip_uint64_t>(anIndex), ZIP_FL_ENC_GUESS);
    if (!name) Fail(QStringLiteral("entry %1 has no name").arg(anIndex));
    e.Name = QString::fromUtf8(name);
    e.IsDirectory = e.Name.endsWith(QLatin1Char('/'));
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // The upper half of the attributes is a Unix mode only when the entry says it was made on
    // Unix. For other systems the trailing slash alone decides what the entry is.
    if (zip_file_get_external_attributes(FZip, static_cast<zip_uint64_t>(anIndex), 0, &opsys,
                                         &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
        const mode_t mode = static_cast<mode_t>(attributes >> 16);
        // An attribute value of 0xA1FF0000 gives mode 0xA1FF, and the mask leaves 0xA000, a
        // symbolic link. A type of 0 means none was recorded, and such an entry counts as an
        // ordinary file.
        const mode_t type = mode & S_IFMT;
        if (type == S_IFLNK)
            e.IsLink = true;
        else if (type == S_IFDIR)
            e.IsDirectory = true;
        else if (type != 0 && type != S_IFREG)
            e.IsSpecial = true;
    }
    return e;
}

QByteArray Archive::Read(int anIndex) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ReadTo(anIndex, buffer);
    return buffer.data();
}

// Inflates in blocks of up to 64 KB. Calling At first rejects a bad index and supplies the name
// for error texts. Blocks written before a failure stay in the device.
void Archive::ReadTo(int anIndex, QIODevice& aDevice) {
    const Entry entry = At(anIndex);
    zip_file_t* f = zip_fopen_index(FZip, static_cast<zip_uint64_t>(anIndex), 0);
    if (!f)
        Fail(Text("\"%1\" can't be read: ", entry.Name) + QString::fromUtf8(zip_strerror(FZip)));
    char buffer[65536];
    std::int64_t entryBytes = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(f, buffer, sizeof buffer);
        QString why;
        if (got < 0)
            why = Text("\"%1\" can't be read: ", entry.Name) +
                  QString::fromUtf8(zip_file_strerror(f));
        if (got == 0) break;
        if (got > 0) {
            // Counted before the caps are tested, so a refused block still adds to the total.
            FBytesRead += got;
            entryBytes += got;
            // Tested before the write, so a block that crosses a cap never reaches the device.
            // With a cap of 100000 and full blocks, the first 65536 bytes are written and the
            // second block, making 131072, is refused.
            if (FLimits.MaxEntryBytes >= 0 && entryBytes > FLimits.MaxEntryBytes)
                why = QStringLiteral("\"%1\" inflates past %2 bytes")
                          .arg(entry.Name)
                          .arg(FLimits.MaxEntryBytes);
            else if (FBytesRead > FLimits.MaxTotalBytes)
                why = QStringLiteral("\"%1\" inflates past %2 bytes")
                          .arg(entry.Name)
                          .arg(FLimits.MaxTotalBytes);
            else if (aDevice.write(buffer, got) != got)
                why = Text("\"%1\" can't be written: ", entry.Name) + aDevice.errorString();
        }
        if (!why.isEmpty()) {
            // The reason was copied into why beforehand, because libzip's error text belongs to f
            // and goes away with it.
            zip_fclose(f);
            Fail(why);
        }
    }
    zip_fclose(f);
}

QString Archive::CheckEntryName(const QString& aName) {
    if (aName.isEmpty()) return QStringLiteral("an entry has no name");
    if (aName.startsWith(QLatin1Char('/')) || aName.startsWith(QLatin1Char('\\')) ||
        (aName.size() >= 2 && aName[1] == QLatin1Char(':')))
        return Text("\"%1\" is an absolute name", aName);
    // Both slash kinds separate parts, and only a part that is exactly ".." is refused. So
    // "a/../b" is refused although it would end up inside, while "a..b" and "a//b" pass.
    for (const QString& part :
         aName.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts))
        if (part == QLatin1String("..")) return Text("\"%1\" leaves the folder", aName);
    if (aName.contains(QChar(0))) return Text("\"%1\" holds a null character", aName);
    return QString();
}

void ExtractAll(const QString& aFileName, const QString& aFolder, Limits aLimits) {
    Archive archive(aFileName, aLimits);
    const QDir root(aFolder);
    if (!root.exists()) Fail(Text("the folder \"%1\" does not exist", aFolder));
    // Every name is checked before anything is written.
    std::vector<Entry> entries;
    for (int i = 0; i < archive.Count(); ++i) {
        Entry e = archive.At(i);
        const QString refused = Archive::CheckEntryName(e.Name);
        if (!refused.isEmpty()) Fail(refused);
        if (e.IsLink) Fail(Text("\"%1\" is a link", e.Name));
        if (e.IsSpecial) Fail(Text("\"%1\" is not a regular file", e.Name));
        entries.push_back(std::move(e));
    }
    // The closing slash makes the prefix test below work on whole folder names: with "/out/" as
    // base, "/outer/x" doesn't match.
    const QString base = QDir::cleanPath(root.absolutePath()) + QLatin1Char('/');
    for (int i = 0; i < archive.Count(); ++i) {
        const Entry& e = entries[static_cast<std::size_t>(i)];
        const QString target = QDir::cleanPath(base + QString(e.Name).replace('\\', '/'));
        // The slash is added because cleanPath drops a trailing one. An entry "./" resolves to
        // "/out", which matches the base "/out/" only with the slash back.
        if (!(target + QLatin1Char('/')).startsWith(base))
            Fail(Text("\"%1\" leaves the folder", e.Name));
        if (e.IsDirectory) {
            if (!QDir().mkpath(target)) Fail(Text("\"%1\" can't be created", target));
            continue;
        }
        // A package need not list the folders of its files, so missing parents are made here.
        // Folders that exist already are accepted.
        if (!QDir().mkpath(QFileInfo(target).path()))
            Fail(Text("\"%1\" can't be created", QFileInfo(target).path()));
        QFile out(target);
        // The link test has to come before open, which would follow an existing link and truncate
        // the file it points to.
        if (QFileInfo(target).isSymLink() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            Fail(Text("\"%1\" can't be written", target));
        archive.ReadTo(i, out);
    }
}

}  // namespace fxn::zip
