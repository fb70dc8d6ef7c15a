// The names of a build's default output.
#include "data/client/Fxn.Data.OutputNames.h"

#include <QFileInfo>

namespace fxn {

namespace {

// Limits what FileName returns, in UTF-8 bytes; an extension added by DefaultOutput comes on top.
constexpr int kMaxFileNameBytes = 200;

bool forbidden(char32_t u) {
    if (u < 32 || u == 0x7f) return true;
    switch (u) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            return false;
    }
}

// The no-break space and the ideographic space count as blanks too, so FileName writes them as
// plain spaces.
bool blank(char32_t u) {
    return QChar::isSpace(u) || QChar::category(u) == QChar::Separator_Space;
}

// Trailing dots and blanks go.
void chopEnd(QString& s) {
    while (s.endsWith(QLatin1Char('.')) || s.endsWith(QLatin1Char(' '))) s.chop(1);
}

}  // namespace

// Works on whole code points, so a character outside the BMP is never split. "  -Report:  Q1. "
// loses the leading blanks, the dash and the colon, its inner blanks become one space, and chopEnd
// takes the last dot: "Report Q1".
QString TFxnOutputNameLogic::FileName(const QString& aText) {
    const QString composed = aText.normalized(QString::NormalizationForm_C);
    QString out;
    bool pendingBlank = false;
    for (char32_t u : composed.toUcs4()) {
        // Characters that draw nothing (format controls, unpaired halves, private use) go too.
        const QChar::Category category = QChar::category(u);
        if (forbidden(u) || category == QChar::Other_Format || category == QChar::Other_Surrogate ||
            category == QChar::Other_PrivateUse || category == QChar::Other_NotAssigned ||
            u == 0xFFFC || u == 0xFFFD)
            continue;
        if (blank(u)) {
            // A blank is only noted here and written before the next kept character, so none can
            // start or end the name.
            pendingBlank = !out.isEmpty();
            continue;
        }
        if (out.isEmpty() && (u == '.' || u == '-')) continue;
        if (pendingBlank) out += QLatin1Char(' ');
        pendingBlank = false;
        out += QString::fromUcs4(&u, 1);
    }
    chopEnd(out);
    // Cut at a character's end so that the UTF-8 name stays within the limit.
    if (out.toUtf8().size() > kMaxFileNameBytes) {
        QString cut;
        int bytes = 0;
        for (char32_t u : out.toUcs4()) {
            const QString c = QString::fromUcs4(&u, 1);
            bytes += int(c.toUtf8().size());
            // The character that would pass the limit is left out whole: of 67 three-byte
            // characters (201 bytes) 66 stay.
            if (bytes > kMaxFileNameBytes) break;
            cut += c;
        }
        out = cut;
        // The cut may have bared a dot or a space at the new end.
        chopEnd(out);
    }
    return out;
}

QString TFxnOutputNameLogic::ProjectFolder(const QString& aProjectFile, bool aNeverSaved,
                                           const QString& aProjectTitle) {
    QString folder;
    if (!aNeverSaved && !aProjectFile.trimmed().isEmpty())
        folder = FileName(QFileInfo(aProjectFile.trimmed()).completeBaseName());
    if (folder.isEmpty()) folder = FileName(aProjectTitle);
    if (folder.isEmpty()) folder = QStringLiteral("Untitled");
    return folder;
}

// Joins the parts as given, without cleaning them: "/out/", "Guide", "", "", "pdf" give
// "/out/Guide/Guide.pdf".
QString TFxnOutputNameLogic::DefaultOutput(const QString& aRoot, const QString& aProjectFolder,
                                           const QString& aBuildFolder, const QString& aFile,
                                           const QString& anExtension) {
    QString path = aRoot + aProjectFolder + QLatin1Char('/');
    if (!aBuildFolder.isEmpty()) path += aBuildFolder + QLatin1Char('/');
    path += aFile.isEmpty() ? aProjectFolder : aFile;
    if (!anExtension.isEmpty()) path += QLatin1Char('.') + anExtension;
    return path;
}

bool TFxnOutputNameLogic::WordWritesRtf(const QString& anOutputFile, bool anRtfSettingTicked) {
    const QString suffix = QFileInfo(anOutputFile.trimmed()).suffix();
    if (suffix.compare(QLatin1String("rtf"), Qt::CaseInsensitive) == 0) return true;
    if (suffix.compare(QLatin1String("docx"), Qt::CaseInsensitive) == 0) return false;
    return anRtfSettingTicked;
}

}  // namespace fxn
