// Code samples coloured by language, exported as HTML or RTF documents.
#include "core/Fxn.Cli.Services.SyntaxHighlighter.h"

#include <QBuffer>
#include <QFileInfo>
#include <algorithm>

#include "core/Fxn.Cli.Options.Settings.h"
#include "platform/syntax/Syntax.h"

namespace fxn {

namespace {

// Built on first use, kept until the program ends.
TFxnSyntaxHighlighterClassArray& cache() {
    static TFxnSyntaxHighlighterClassArray c;
    return c;
}

// Ignores case but not the locale, so the list has the same order whatever the user's language
// settings.
bool asciiLess(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

}  // namespace

void TFxnCliServiceSyntaxHighlighter::inject(container::Container& c) {
    FOptionsSettings = &c.resolve<IFxnCliOptionsSettings>();
}

TFxnSyntaxHighlighterClassArray TFxnCliServiceSyntaxHighlighter::GetAvailableHighlighters() {
    TFxnSyntaxHighlighterClassArray& c = cache();
    // A filled cache is the sign that the work is done. The caller gets a copy, so changing it
    // does not affect later calls.
    if (!c.empty()) return c;
    // The cache keeps the address of each language, so the table behind Languages must stay in
    // place as long as the cache does.
    for (const syntax::Language& l : syntax::Languages()) c.push_back({&l, l.FriendlyName, l.Name});
    std::sort(c.begin(), c.end(), [](const auto& a, const auto& b) {
        return asciiLess(a.FriendlyName, b.FriendlyName);
    });
    return c;
}

std::unique_ptr<syntax::Highlighter> TFxnCliServiceSyntaxHighlighter::LoadHighlighter(
    const QString& aLanguageCode, const QString& aUserFolder, const QString& aSystemFolder) {
    const syntax::Language* language = syntax::FindLanguage(aLanguageCode);
    if (!language) return nullptr;
    auto h = std::make_unique<syntax::Highlighter>(*language);
    // The user's file replaces the system file whole; the two are never merged.
    const QString file = language->Name + QStringLiteral(".ini");
    // An empty folder, a missing file or a directory of that name moves on to the system folder.
    // If that has no file either, the highlighter is returned as constructed.
    if (!aUserFolder.isEmpty() && QFileInfo(aUserFolder + file).isFile())
        h->LoadFromFile(aUserFolder + file);
    else if (!aSystemFolder.isEmpty() && QFileInfo(aSystemFolder + file).isFile())
        h->LoadFromFile(aSystemFolder + file);
    return h;
}

bool TFxnCliServiceSyntaxHighlighter::HighlightCodeToStream(const QString& aCode,
                                                            const QString& aLanguageCode,
                                                            QIODevice* aStream, Format aFormat) {
    // Empty code, no stream or an unknown language returns false before the stream is touched, so
    // its old content stays.
    if (aCode.isEmpty() || !aStream) return false;
    // Without options both folders are empty, which makes LoadHighlighter skip the settings files;
    // font name and size then fall back to the fixed values below.
    const auto h = LoadHighlighter(
        aLanguageCode,
        FOptionsSettings ? FOptionsSettings->GetSyntaxHighlightersUserPath() : QString(),
        FOptionsSettings ? FOptionsSettings->GetSyntaxHighlightersSystemPath() : QString());
    if (!h) return false;
    syntax::ExportOptions o;
    o.FontName = FOptionsSettings ? FOptionsSettings->GetSyntaxHighlighterFontName()
                                  : QStringLiteral("DejaVu Sans Mono");
    o.FontSize = FOptionsSettings ? FOptionsSettings->GetSyntaxHighlighterFontSize() : 10;
    o.UseBackground = true;
    const QStringList lines = syntax::SplitLines(aCode);
    const QByteArray out = aFormat == Format::Html ? syntax::ExportHtml(*h, lines, o)
                                                   : syntax::ExportRtf(*h, lines, o);
    // A closed stream is opened for reading as well, since the caller is meant to read the result
    // back; one that is already open keeps its mode.
    if (!aStream->isOpen()) aStream->open(QIODevice::ReadWrite);
    aStream->seek(0);
    aStream->write(out);
    // Writing from the start does not shorten a buffer: with 500 old bytes and 300 new ones, bytes
    // 300 to 499 would remain after the document.
    if (auto* buffer = qobject_cast<QBuffer*>(aStream)) buffer->buffer().truncate(out.size());
    // Rewound so that the caller reads the document from its beginning.
    aStream->seek(0);
    return true;
}

bool TFxnCliServiceSyntaxHighlighter::HighlightCodeToHTMLStream(const QString& aCode,
                                                                const QString& aLanguageCode,
                                                                QIODevice* aHTMLStream) {
    return HighlightCodeToStream(aCode, aLanguageCode, aHTMLStream, Format::Html);
}

bool TFxnCliServiceSyntaxHighlighter::HighlightCodeToRTFStream(const QString& aCode,
                                                               const QString& aLanguageCode,
                                                               QIODevice* aRTFStream) {
    return HighlightCodeToStream(aCode, aLanguageCode, aRTFStream, Format::Rtf);
}

namespace services_syntaxhighlighter {
void RegisterTypes(container::Container& c) {
    // One shared instance is enough, because a new highlighter is made for each export and only
    // the options pointer is kept.
    c.registerSingleton<IFxnCliServiceSyntaxHighlighter, TFxnCliServiceSyntaxHighlighter>(
        "TFxnCliServiceSyntaxHighlighter");
}
}  // namespace services_syntaxhighlighter

}  // namespace fxn
