// The tag templates of one HTML template.
#include "core/Fxn.Cli.Services.Templates.HTML.Tags.h"
#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/base/Fxn.Services.Files.h"
#include "platform/container/Exception.h"

namespace fxn {

// Chooses the HTML snippet for a movie by its extension and keeps a template's own snippets as
// files. LoadFromFolder fills the list from the "tags" subfolder, where the file name carries the
// extensions and the file body is the snippet; SaveToFolder writes the same form back.
// GetTagContentFor searches that list and falls back to the two snippets here, whose %WIDTH%,
// %HEIGHT% and %LOCATION% marks it returns unfilled.
const char* const kFxnHtmlTagIframeSnippet =
    "<iframe width=\"%WIDTH%\" height=\"%HEIGHT%\" src=\"%LOCATION%\" frameborder=\"0\" "
    "allowfullscreen=\"true\" allow=\"accelerometer; autoplay; encrypted-media; fullscreen; "
    "gyroscope; picture-in-picture\"></iframe>";
const char* const kFxnHtmlTagVideoSnippet =
    "<video width=\"%WIDTH%\" height=\"%HEIGHT%\" controls><source src=\"%LOCATION%\">Your "
    "browser does not support the video tag.</video>";

namespace {

bool SameAscii(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// "site" and "site/" both give "site/tags/"; the final slash lets SaveToFolder append file names
// directly.
QString TagsFolder(const QString& aFolder) {
    QString folder = aFolder;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + QStringLiteral("tags/");
}

// "movie.html" or "movie_mp4,webm.html" into its extension list; false when not a movie file.
bool ParseTagTemplateFileName(const QString& aFileName, QStringList& extensions) {
    QString base = aFileName;
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) base = base.left(dot);
    const QStringList parts = base.split(QLatin1Char('_'));
    if (parts.isEmpty() || !SameAscii(parts.at(0), QStringLiteral("movie"))) return false;
    // "movie_mp4,webm.html" splits at the underscore into "movie" and "mp4,webm", giving two
    // extensions. Plain "movie.html" gives an empty list, which marks a snippet for any extension.
    extensions = parts.size() > 1 ? parts.at(1).split(QLatin1Char(',')) : QStringList();
    return true;
}

}  // namespace

void TFxnCliServiceTemplateHtmlTagList::inject(container::Container& c) {
    FSvcFiles = &c.resolve<IFxnServiceFiles>();
}

void TFxnCliServiceTemplateHtmlTagList::DeleteItem(int Index) {
    if (Index < 0 || Index >= Count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
    FList.erase(FList.begin() + Index);
}

void TFxnCliServiceTemplateHtmlTagList::InsertItem(int Index,
                                                   const TFxnCliServiceTemplateHtmlTag& anItem) {
    // Unlike in DeleteItem, an index equal to Count is allowed and appends.
    if (Index < 0 || Index > Count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
    FList.insert(FList.begin() + Index, anItem);
}

QString TFxnCliServiceTemplateHtmlTagList::GetTagContentFor(
    TFxnCliServiceTemplateHtmlTagKind aTagKind, const QString& anExtension) {
    QString result;
    // The built-in snippet is only the starting value. "vimeo" and "youtube" stand in the place of
    // an extension and get the iframe; anything else gets the video element.
    if (aTagKind == TFxnCliServiceTemplateHtmlTagKind::htkMovie)
        result = QString::fromUtf8(SameAscii(anExtension, QStringLiteral("vimeo")) ||
                                           SameAscii(anExtension, QStringLiteral("youtube"))
                                       ? kFxnHtmlTagIframeSnippet
                                       : kFxnHtmlTagVideoSnippet);
    // A listed extension returns at once, while general items only overwrite the result. With
    // general A, then B for mp4, then general C, "mp4" gives B and "webm" gives C.
    for (const TFxnCliServiceTemplateHtmlTag& item : FList) {
        if (item.Kind != aTagKind) continue;
        if (item.Extensions.isEmpty()) {
            result = item.Content;
            continue;
        }
        for (const QString& ext : item.Extensions)
            if (SameAscii(ext, anExtension)) return item.Content;
    }
    return result;
}

void TFxnCliServiceTemplateHtmlTagList::LoadFromFolder(const QString& aFolder) {
    // Cleared before the folder check, so a template without a tags folder ends with an empty list
    // and uses the built-in snippets.
    Clear();
    const QDir dir(TagsFolder(aFolder));
    if (!dir.exists()) return;
    // Files come in no set order, so if two of them list the same extension, whichever is read
    // first wins in GetTagContentFor.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        QStringList extensions;
        if (!ParseTagTemplateFileName(info.fileName(), extensions)) continue;
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Cannot open file \"%1\". %2")
                                .arg(info.absoluteFilePath(), file.errorString()));
        TFxnCliServiceTemplateHtmlTag tag;
        tag.Kind = TFxnCliServiceTemplateHtmlTagKind::htkMovie;
        tag.Extensions = extensions;
        tag.Content = QString::fromUtf8(file.readAll());
        FList.push_back(tag);
    }
}

void TFxnCliServiceTemplateHtmlTagList::SaveToFolder(const QString& aFolder) {
    if (FList.empty()) return;
    const QString folder = TagsFolder(aFolder);
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Cannot create folder \"%1\"").arg(folder));
    // Emptied first, or the files of deleted items would come back at the next LoadFromFolder.
    FSvcFiles->DeleteDirectoryContent(folder, false);
    for (const TFxnCliServiceTemplateHtmlTag& item : FList) {
        // The file name can express only the movie kind, and LoadFromFolder assigns that kind to
        // everything it reads.
        if (item.Kind != TFxnCliServiceTemplateHtmlTagKind::htkMovie)
            throw Exception(QStringLiteral("Internal Error: Unknown tag kind"));
        // The reverse of ParseTagTemplateFileName: mp4 and webm give "movie_mp4,webm.html". Items
        // need different extension lists, as equal lists give the same name.
        QString name = QStringLiteral("movie");
        if (!item.Extensions.isEmpty())
            name += QLatin1Char('_') + item.Extensions.join(QLatin1Char(','));
        name += QStringLiteral(".html");
        // QSaveFile writes to a temporary file and puts it in place on commit; without the commit
        // below the content would be discarded.
        QSaveFile file(folder + name);
        if (!file.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(folder + name, file.errorString()));
        file.write(item.Content.toUtf8());
        if (QString error; !files::CommitSaveFile(file, &error))
            throw Exception(
                QStringLiteral("Cannot write file \"%1\". %2").arg(folder + name, error));
    }
}

namespace services_templates_html_tags {
void RegisterTypes(container::Container& c) {
    // Registered as a new instance and not a singleton, since each list holds the snippets of one
    // template.
    c.registerNewInstance<IFxnCliServiceTemplateHtmlTagList, TFxnCliServiceTemplateHtmlTagList>(
        "TFxnCliServiceTemplateHtmlTagList");
}
}  // namespace services_templates_html_tags

}  // namespace fxn
