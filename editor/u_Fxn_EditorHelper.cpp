/*
 * Ties rich-text documents to the open project and the running build: it turns link tags into
 * readable text and output addresses, finds pictures by name, publishes and imports library
 * pictures, and handles keys and caret moves of editing controls. SetupEditorProperties hooks the
 * handlers to a document's events, so reading leads to the hyperlink and picture lookups and
 * writing leads to the link and image output. Most output choices depend on the shared running
 * build, whose optional callbacks are tested before use. Picture imports share maps per thread,
 * and registered views share one process-wide map.
 */
#include "editor/u_Fxn_EditorHelper.h"

#include <map>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.YouTube.h"
#include "core/Fxn.Types.Uri.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "platform/container/Container.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorProject.h"
#include "editor/u_Fxn_RVItems.h"
#include "editor/u_Fxn_RVUtils.h"
#include "platform/graphics/Svg.h"
#include "richtext/RVEdit.h"
#include "richtext/RVItemWalk.h"
#include "richtext/RVMarkdown.h"
#include "richtext/RVRTFSave.h"
#include "richtext/RVSafeText.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVLayout.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

namespace {

// Works in place on its own copy of the format. "%TopicId%.htm#%anchorname%" with topic "t1" and
// anchor "a" gives "t1.htm#a". An empty format gives an empty address.
QString replaceAll(QString format, const QString& topicId, const QString& helpId,
                   const QString& anchor) {
    format.replace(QStringLiteral("%topicid%"), topicId, Qt::CaseInsensitive);
    format.replace(QStringLiteral("%helpid%"), helpId, Qt::CaseInsensitive);
    format.replace(QStringLiteral("%anchorname%"), anchor, Qt::CaseInsensitive);
    return format;
}

// True for every running build except the paginated and Word families, so CHM and Markdown builds
// count too. Their links follow the build's own format, while the two others link by fragments
// inside one document.
bool scriptBased() {
    return FxnBuildRunning() && FxnRunningBuild().Family() != gfPaginated &&
           FxnRunningBuild().Family() != gfWord;
}

// The program's diagnostic log, when it runs.
void diagnosticWarning(const QString& text) {
    // Both tests are needed because this code can run before the container is built or without a
    // logging service; the warning is then dropped.
    container::Container& c = container::ServiceLocator::global();
    if (c.isBuilt() && c.isRegistered<IFxnServiceDebugLogging>())
        c.resolve<IFxnServiceDebugLogging>().LogWarning(text);
}

void topicTarget(const QString& topicId, const QString& anchor, QString& Target) {
    IFxnEditorProject* p = FxnEditorProject();
    // The root topic is never generated: a link to it leads nowhere (the writers start from the
    // item's tag, which would become the address).
    if (!p || topicId == QLatin1String(kFxnRootTopicId)) {
        Target.clear();
        return;
    }
    // Pages and bookmarks are named after the help id, so a topic without one has nothing a link
    // could point to.
    const QString helpId = p->GetTopicHelpId(topicId);
    if (helpId.isEmpty()) {
        Target.clear();
        return;
    }
    if (scriptBased()) {
        // The argument tells the build whether the link has no anchor, so it can give a different
        // format for each case. Without the callback the format, and with it the address, is
        // empty.
        const QString format = FxnRunningBuild().LinkFormat
                                   ? FxnRunningBuild().LinkFormat(anchor.isEmpty())
                                   : QString();
        // The pages write anchor names as ids: the fragment names the id.
        Target = replaceAll(format, topicId, helpId,
                            anchor.isEmpty() ? anchor : RVValidAnchorName(anchor));
        return;
    }
    // The paginated family and a link resolved outside a build share the other branch; Word alone
    // needs its bookmark names adapted.
    const bool word = FxnBuildRunning() && FxnRunningBuild().Family() == gfWord;
    if (!anchor.isEmpty()) {
        // Word outputs name their bookmarks by one rule: the fragment follows it.
        Target = u'#' + (word ? MakeRTFBookmarkName(anchor) : anchor);
    } else {
        // Without an anchor the link goes to the topic's own bookmark. Help id "a-b" gives
        // "#_topic_a_b" for Word, where hyphens are replaced, and "#_topic_a-b" otherwise.
        Target = QStringLiteral("#_topic_") + (word ? QString(helpId).replace(u'-', u'_') : helpId);
    }
}

// A web link written as a generated topic's page: "name.htm" or "name.html", optionally with a
// fragment, without folder or scheme, whose name is the help id of a topic the build generates.
// The topic and the fragment (percent escapes decoded); false for any other address.
bool topicOfPageLink(const QString& anAddress, QString& aTopicId, QString& anAnchor) {
    static const QRegularExpression page(QStringLiteral("^([^/\\\\:?#]+)\\.html?(?:#(.*))?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    IFxnEditorProject* p = FxnEditorProject();
    // "my%20page.html#sec%201" matches and gives the help id "my page" and the anchor "sec 1";
    // "docs/a.htm" does not match because of the folder.
    const QRegularExpressionMatch m = page.match(anAddress);
    if (!p || !m.hasMatch()) return false;
    // The outputs are written before it is known whether a topic was found, so callers may use
    // them only when the result is true.
    aTopicId = p->FindGeneratedTopicWithHelpId(QUrl::fromPercentEncoding(m.captured(1).toUtf8()));
    anAnchor = QUrl::fromPercentEncoding(m.captured(2).toUtf8());
    return !aTopicId.isEmpty();
}

}  // namespace

TFxnHyperlinkInfo TFxnEditorHelper::GetHyperlinkInfoFromString(const QString& aString) {
    return TFxnHyperlinkInfo::FromString(aString);
}

QString TFxnEditorHelper::SetHyperlinkInfoToString(const TFxnHyperlinkInfo& i) {
    return i.ToString();
}

// Builds the text shown to a user for a stored link tag; the address written to an output comes
// from GetHyperlinkTargetExtraFromString instead.
QString TFxnEditorHelper::GetHyperlinkDetailedTextFromString(const QString& aString) {
    const TFxnHyperlinkInfo i = GetHyperlinkInfoFromString(aString);
    IFxnEditorProject* p = FxnEditorProject();
    switch (i.Kind) {
        case TFxnHyperlinkKind::hlkTopic: {
            // Without an open project the caption stays empty, but the anchor is still shown.
            QString s = QStringLiteral("Topic: ") + (p ? p->GetTopicCaption(i.Param1) : QString());
            if (!i.Param2.isEmpty()) s += QStringLiteral(" - Anchor: ") + i.Param2;
            return s;
        }
        case TFxnHyperlinkKind::hlkNavigation: {
            static const QHash<QString, QString> names = {
                {"default", "Default topic"},   {"first", "First topic"},
                {"last", "Last topic"},         {"parent", "Parent topic"},
                {"previous", "Previous topic"}, {"next", "Next topic"}};
            // A command that is not in the table gives an empty name, since QHash::value returns a
            // default string.
            QString s = QStringLiteral("Navigation: ") + names.value(i.Param1);
            if (i.Param2 == QLatin1String("sibling")) s += QStringLiteral(" (Sibling)");
            return s;
        }
        // Web and mail links share this kind; the form of the address decides which of the two
        // texts is built.
        case TFxnHyperlinkKind::hlkInternetMail:
            if (IsValidMailtoLink(i.Param1)) {
                // mid(7) drops the seven characters of "mailto:".
                QString s = QStringLiteral("E-Mail: ") + i.Param1.mid(7);
                if (!i.Param2.trimmed().isEmpty()) s += QStringLiteral(" - Subject: ") + i.Param2;
                return s;
            } else {
                QString s = QStringLiteral("Internet: ") + i.Param1;
                if (i.Param2.toLower() == QLatin1String("blank"))
                    s += QStringLiteral(" (New Window)");
                return s;
            }
        case TFxnHyperlinkKind::hlkFile: {
            QString s = QStringLiteral("File: ") + i.Param1;
            if (i.Param2.toLower() == QLatin1String("relative")) s += QStringLiteral(" (Relative)");
            return s;
        }
        case TFxnHyperlinkKind::hlkCounter:
            return QStringLiteral("Counter: ") + i.Param1;
    }
    return {};
}

// Resolves a stored tag into the address and the extra HTML attributes of an output link. Extras
// is set in two cases only: a web link opening a new window and a relative file link in a CHM
// build.
void TFxnEditorHelper::GetHyperlinkTargetExtraFromString(const QString& aString, QString& Target,
                                                         QString& Extras) {
    const TFxnHyperlinkInfo i = GetHyperlinkInfoFromString(aString);
    IFxnEditorProject* p = FxnEditorProject();
    switch (i.Kind) {
        case TFxnHyperlinkKind::hlkTopic:
            topicTarget(i.Param1, i.Param2, Target);
            return;
        case TFxnHyperlinkKind::hlkNavigation: {
            if (!p) return;
            static const QStringList known = {"default", "first",    "last",
                                              "parent",  "previous", "next"};
            if (!known.contains(i.Param1)) return;
            // Commands such as "parent" and "next" are relative to the topic being written, which
            // the running build supplies.
            const QString current =
                FxnRunningBuild().GetCurrentTopic ? FxnRunningBuild().GetCurrentTopic() : QString();
            const QString target =
                p->GetNavigationTopic(i.Param1, current, i.Param2 == QLatin1String("sibling"));
            const QString helpId = target.isEmpty() ? QString() : p->GetTopicHelpId(target);
            if (helpId.isEmpty() || target == QLatin1String(kFxnRootTopicId)) return;
            if (scriptBased()) {
                // A navigation link carries no anchor, so the format for links without one is
                // asked for and the anchor placeholder is filled with an empty string.
                const QString format =
                    FxnRunningBuild().LinkFormat ? FxnRunningBuild().LinkFormat(true) : QString();
                Target = replaceAll(format, target, helpId, {});
            } else {
                const bool word = FxnBuildRunning() && FxnRunningBuild().Family() == gfWord;
                Target = QStringLiteral("#_topic_") +
                         (word ? QString(helpId).replace(u'-', u'_') : helpId);
            }
            return;
        }
        case TFxnHyperlinkKind::hlkInternetMail: {
            Target = i.Param1;
            // Catches CHM links that start with two backslashes and contain "..", as in a network
            // path that climbs folders. The check only logs a warning naming the current topic;
            // the link is still written.
            if (FxnBuildRunning() && FxnRunningBuild().Family() == gfChm && Target.size() > 2 &&
                Target.startsWith(QStringLiteral("\\\\")) &&
                Target.contains(QStringLiteral(".."))) {
                const QString current =
                    FxnRunningBuild().GetCurrentTopic && p
                        ? p->GetTopicCaption(FxnRunningBuild().GetCurrentTopic())
                        : QString();
                FxnBuildLog(QStringLiteral("A link contained in the topic \"%1\" might cause the "
                                           "Microsoft HTML Help Compiler to crash: %2")
                                .arg(current, Target),
                            ltWarning);
            }
            // The subject is encoded because it becomes part of the address. The three-argument
            // arg() substitutes in one pass, so a "%2" inside the address is not mistaken for a
            // place marker.
            if (IsValidMailtoLink(Target) && !i.Param2.isEmpty())
                Target = QStringLiteral("%1?%2=%3")
                             .arg(Target, QStringLiteral("subject"), FxnUrlEncode(i.Param2));
            else if (i.Param2 == QLatin1String("blank"))
                Extras = QStringLiteral("target=\"_blank\"");
            return;
        }
        case TFxnHyperlinkKind::hlkFile: {
            QString path = i.Param1;
            path.replace(u'\\', u'/');
            if (i.Param2 != QLatin1String("relative")) {
                Target = QStringLiteral("file:///") + path;
            } else if (FxnBuildRunning() && FxnRunningBuild().Family() == gfChm) {
                // The path goes into a JavaScript string inside an HTML attribute.
                Target.clear();
                // The script escape goes first and the attribute escape around it, because a
                // browser undoes them in the reverse order: the HTML attribute is decoded before
                // its script is read.
                Extras = QStringLiteral("onclick=\"relativelnk('%1')\" style=\"cursor:pointer\"")
                             .arg(FxnHtmlAttrEscape(FxnJsStringEscape(path)));
            } else {
                Target = path;
            }
            return;
        }
        case TFxnHyperlinkKind::hlkCounter: {
            // A counter link becomes an ordinary topic link once the build has told which topic
            // and bookmark hold the counter.
            QString topic, bookmark;
            if (FxnRunningBuild().FindGeneratedCounter &&
                FxnRunningBuild().FindGeneratedCounter(i.Param1, topic, bookmark)) {
                topicTarget(topic, bookmark, Target);
                return;
            }
            // Also reached when the build offers no counter lookup, for example when no build is
            // running.
            FxnBuildLog(
                QStringLiteral("A link refers to an unknown counter ID: \"%1\".").arg(i.Param1),
                ltWarning);
            return;
        }
    }
}

// Prepares a document for use with the project. Loading then asks for hyperlinks and pictures
// through the handlers set here, and saving asks for link addresses and picture locations the same
// way.
void TFxnEditorHelper::SetupEditorProperties(TRVDocument& doc) {
    TRVDataRootProperties& rp = doc.RootProperties;
    // Makes the right single quotation mark a word delimiter. The test keeps repeated setup of one
    // document from adding it again.
    if (!rp.Delimiters.contains(QChar(0x2019))) rp.Delimiters += QChar(0x2019);
    rp.UseStyleTemplates = true;
    rp.RVFTextStylesReadMode = rvf_sInsertMerge;
    rp.RVFParaStylesReadMode = rvf_sInsertMerge;
    // Pictures are stored by name without their bytes, so a later load depends on
    // OnRVFPictureNeeded to supply them.
    rp.RVFOptions.Exclude(rvfoSavePicturesBody);
    TRVDataRootEvents& ev = doc.RootEvents;
    // The picture handler keeps this plain pointer, so it is valid only as long as the document
    // stays at the same address.
    TRVDocument* d = &doc;
    ev.OnReadHyperlink = [](TCustomRVData&, const QString& target, const QString& extras,
                            TRVLoadFormat, int&, QString& tag,
                            QString&) { DoOnReadHyperlink(target, extras, tag); };
    ev.OnRVFPictureNeeded = [d](const QString& name, TCustomRVItemInfo* item, int row, int col,
                                bool) { return DoOnRVFPictureNeeded(*d, name, item, row, col); };
    ev.OnWriteHyperlink = [](const QString&, TCustomRVData& data, int itemNo, TRVSaveFormat,
                             QString& target,
                             QString& extras) { DoOnWriteHyperlink(data, itemNo, target, extras); };
    ev.OnHTMLSaveImage = [](TCustomRVData& data, int itemNo, const QString&, TColor,
                            QString& location, bool& doDefault) {
        DoOnHTMLSaveImage(data, itemNo, location, doDefault);
    };
    ev.OnSaveItemToFile = [](const QString&, TCustomRVData& data, int itemNo, TRVSaveFormat format,
                             QString& text) {
        return DoOnSaveItemToFile(data, itemNo, format, text);
    };
}

// Converts a link address found while reading into the tag form used here: a fragment becomes a
// topic link, an address known to a URI class takes that class's text, and the rest becomes a web
// link.
void TFxnEditorHelper::DoOnReadHyperlink(const QString& aTarget, const QString& anExtras,
                                         QString& aTag) {
    if (aTarget.isEmpty()) return;
    if (aTarget.startsWith(u'#')) {
        // "#sec" points into the document being read, so the link is tied to the topic that is
        // current at that moment: "topiclink", its id, "sec". Without a project the id field is
        // empty.
        IFxnEditorProject* p = FxnEditorProject();
        // A field holding a comma or a double quote is quoted, as in the link text form.
        aTag = DelimitedTextJoin(
            {QStringLiteral("topiclink"), p ? p->GetCurrentTopic() : QString(), aTarget.mid(1)},
            u',');
        return;
    }
    try {
        // The class has to parse the address and give a non-empty text. If it fails or throws, the
        // address falls through to the plain web link below, so an odd address does not stop the
        // reading.
        const TFxnUriClass cls = TFxnUri::GetClassForUrl(aTarget);
        if (cls && cls->create) {
            std::unique_ptr<TFxnUri> uri = cls->create();
            if (uri && uri->Parse(aTarget) && !uri->ToString_FxnV7().isEmpty()) {
                aTag = uri->ToString_FxnV7();
                return;
            }
        }
    } catch (const std::exception&) {
    }
    aTag = DelimitedTextJoin({QStringLiteral("urltopic"), aTarget, anExtras}, u',');
}

// Draws a white 50 by 50 square with a red diagonal. It goes through PNG so that the graphic has
// bytes, which the import later compares to recognise a placeholder.
TRVGraphic TFxnEditorHelper::PlaceholderPicture() {
    QImage image(50, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::red);
    p.drawLine(0, 0, 50, 50);
    // The painter has to let go of the image before the image is saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return TRVGraphicObject::FromData(bytes);
}

// Returns a reference to one process-wide function object, so assigning to it replaces the
// downloader used for document pictures.
TFxnHttpGet& TFxnEditorHelper::HttpGetter() {
    static TFxnHttpGet getter = [](const QString& url) { return HttpGet(url); };
    return getter;
}

// Waits for the answer in a nested event loop, so other events of the thread are handled meanwhile
// and callers must allow for re-entry. Timeouts, bodies over the limit, other schemes and too many
// redirects give a default-constructed result.
TFxnHttpResult TFxnEditorHelper::HttpGet(const QString& anUrl, int aTimeoutMs) {
    // 32 shifted left by 20 is 33,554,432 bytes, or 32 MiB.
    constexpr qint64 kMaxBody = qint64(32) << 20;
    TFxnHttpResult result;
    QUrl url(anUrl);
    QNetworkAccessManager manager;
    QElapsedTimer clock;  // one time limit for the request and its redirects
    clock.start();
    // Six requests at most: the first one and five redirects. A sixth redirect ends the loop with
    // a default result.
    for (int redirects = 0; redirects <= 5; ++redirects) {
        // What is left of the shared limit: with 10,000 ms allowed and 7,000 spent on a redirect,
        // the next request gets 3,000.
        const int remaining = int(aTimeoutMs - clock.elapsed());
        if (remaining <= 0) return {};
        // Tested inside the loop so that it covers redirect targets too; a web address that
        // redirects to a "file:" address ends here.
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
        QNetworkRequest request(url);
        // Redirects are followed by this loop instead of by Qt, so the scheme test, the count and
        // the clock apply to every hop.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(remaining);
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        bool tooLarge = false;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
                         [&](qint64 received, qint64) {
                             // Checked as data arrives, so an oversized body is cut off early
                             // instead of being downloaded in full.
                             if (received > kMaxBody) {
                                 tooLarge = true;
                                 loop.quit();
                             }
                         });
        // Limits the total time. The transfer timeout above runs only while no data moves, so a
        // server sending a few bytes at a time would pass it.
        deadline.start(remaining);
        loop.exec();
        if (!reply->isFinished() || tooLarge) {
            reply->abort();
            return {};
        }
        // Stays 0 when the request failed before an HTTP answer came; the result then carries
        // status 0, which the picture loader rejects.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) {
            const QUrl next = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            // A 3xx answer without a target, such as 304, cannot be followed and is returned with
            // its status and no body.
            if (!next.isValid()) return {status, {}};
            // Redirect targets may be relative: "/b.png" is resolved against the address just
            // asked.
            url = url.resolved(next);
            continue;
        }
        result.Status = status;
        // Asks for one byte more than allowed, which tells a body of exactly the limit from a
        // longer one.
        result.Body = reply->read(kMaxBody + 1);
        if (result.Body.size() > kMaxBody) return {};
        return result;
    }
    return {};
}

// Supplies a picture that a document names but does not contain. Tables answer from their own
// background images, web addresses are downloaded and other names are looked up in the library. A
// failed lookup of a named picture ends in the placeholder, so the document still loads.
TRVGraphic TFxnEditorHelper::DoOnRVFPictureNeeded(TRVDocument& doc, const QString& aName,
                                                  TCustomRVItemInfo* anItem, int aRow, int aCol) {
    if (aName.isEmpty()) {
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(anItem)) {
            // With a row and column the request is for a cell's background, otherwise for the
            // table's own. A position outside the table gives null rather than a placeholder.
            if (aRow >= 0 && aCol >= 0) {
                TRVTableCellData* cell = aRow < table->RowCount() && aCol < table->ColCount()
                                             ? table->Cell(aRow, aCol)
                                             : nullptr;
                return cell ? cell->BackgroundImage : nullptr;
            }
            return table->BackgroundImage;
        }
        // An item without a name gets no picture during a build; in the editor it goes on to the
        // placeholder.
        if (FxnBuildRunning()) return nullptr;
    }
    IFxnEditorProject* p = FxnEditorProject();
    TRVGraphic graphic;
    try {
        const QString lower = aName.toLower();
        if (lower.startsWith(QLatin1String("https://")) ||
            lower.startsWith(QLatin1String("http://"))) {
            // Outside pictures: the HTML family links their address, so no bytes are needed.
            if (FxnBuildRunning() && FxnRunningBuild().Family() != gfPaginated &&
                FxnRunningBuild().Family() != gfWord)
                return PlaceholderPicture();
            // Reached in the editor and in paginated and Word builds, which need the actual bytes.
            // Only status 200 with a non-empty body counts as a picture.
            const TFxnHttpResult r = HttpGetter()(aName);
            if (r.Status == 200 && !r.Body.isEmpty())
                graphic = TRVGraphicObject::FromData(r.Body);
            else
                diagnosticWarning(QStringLiteral("Error while downloading image \"%1\". "
                                                 "StatusCode = %2 ; ResponseSize = %3")
                                      .arg(aName)
                                      .arg(r.Status)
                                      .arg(r.Body.size()));
        } else if (p && !aName.isEmpty()) {
            // While a build runs a library picture is deferred: its bytes are read only to
            // paint or save it.
            if (FxnBuildRunning() && FxnRunningBuild().GetLibraryPicture)
                graphic = FxnRunningBuild().GetLibraryPicture(aName);
            // Read at once when no build is running, and also as a fallback when the build's
            // lookup gave nothing.
            if (!graphic)
                if (auto bytes = p->GetItemContent(aName))
                    graphic = TRVGraphicObject::FromData(*bytes);
        }
    } catch (const std::exception&) {
        // Failed downloads, decoding errors and library errors all end up as the placeholder set
        // below.
        graphic = nullptr;
    }
    // Bytes that decode to nothing or to an unknown format are treated like a missing picture.
    if (!graphic || graphic->Empty() || graphic->Format() == graphics::PictureFormat::Unknown)
        graphic = PlaceholderPicture();
    return graphic;
}

// Gives the writer the final address of a link while a build runs. Without a build, or for an item
// without a tag, the writer's values stay as they are.
void TFxnEditorHelper::DoOnWriteHyperlink(TCustomRVData& aData, int anItemNo, QString& aTarget,
                                          QString& anExtras) {
    if (!FxnBuildRunning()) return;
    const QString tag = aData.GetItemTag(anItemNo);
    if (tag.isEmpty()) return;
    // A web link to a page this build writes for a topic leads to that topic in every output
    // (the PDF, Word and Markdown builds have no such page).
    const TFxnHyperlinkInfo info = GetHyperlinkInfoFromString(tag);
    QString topicId, anchor;
    // Web links have the mail kind as well. Only an address shaped like a page name and matching
    // the help id of a generated topic is taken over; the others are resolved by their tag.
    if (info.Kind == TFxnHyperlinkKind::hlkInternetMail &&
        topicOfPageLink(info.Param1, topicId, anchor)) {
        aTarget.clear();
        // The link now stays inside the output, so extras meant for an outside page are dropped.
        anExtras.clear();
        topicTarget(topicId, anchor, aTarget);
    } else {
        GetHyperlinkTargetExtraFromString(tag, aTarget, anExtras);
    }
    aTarget = FxnRecursiveUrlDecode(aTarget);
}

void TFxnEditorHelper::DoOnHTMLSaveImage(TCustomRVData& aData, int anItemNo, QString& aLocation,
                                         bool& doDefault) {
    // For other builds doDefault is left alone, and the writer saves the picture its own way.
    if (FxnHtmlScriptBuildRunning()) libraryPictureLocation(aData, anItemNo, aLocation, doDefault);
}

// Returns true when anOutput holds the finished Markdown for the item; false lets the writer
// produce it.
bool TFxnEditorHelper::DoOnSaveItemToFile(TCustomRVData& aData, int anItemNo, TRVSaveFormat aFormat,
                                          QString& anOutput) {
    // Markdown builds: library pictures go to the library folder like the HTML family's.
    if (aFormat != rvsfMarkdown || !FxnBuildIs(gfMarkdown)) return false;
    if (anItemNo < 0 || anItemNo >= aData.ItemCount()) return false;
    // Plain and hot pictures alike: the writer keeps a hot one's link around the location.
    auto* picture = dynamic_cast<TRVGraphicItemInfo*>(aData.GetItem(anItemNo));
    // The cast alone would also accept classes derived from the picture item, so the style number
    // narrows it to plain and hot pictures.
    if (!picture || (picture->StyleNo != rvsPicture && picture->StyleNo != rvsHotPicture))
        return false;
    QString location;
    bool doDefault = true;
    libraryPictureLocation(aData, anItemNo, location, doDefault);
    // Still true when no location was worked out, for example for a picture without a library
    // name; the writer then handles it.
    if (doDefault) return false;
    anOutput = TRVMarkdownSavingData::GetImageStr(location, picture->Alt, picture->Hint);
    return true;
}

namespace {
// Publishes a linked file: an SVG as its sanitised copy (false when it is not a well-formed
// SVG document), any other file as it is.
bool publishedSvg(const QString& aPath, const QString& aTarget) {
    QFile in(aPath);
    if (!in.open(QIODevice::ReadOnly)) return false;
    // peek leaves the read position at the start, so readAll below still returns the whole file.
    if (graphics::DetectFormat(in.peek(1024)) != graphics::PictureFormat::Svg) {
        in.close();
        // QFile::copy refuses to overwrite, so the caller has to remove an existing target first.
        return QFile::copy(aPath, aTarget);
    }
    const QByteArray clean = graphics::SanitizeSvg(in.readAll());
    QFile out(aTarget);
    // An empty sanitised result is refused before the target is opened, so no empty file is left
    // behind. Comparing the written size catches a partial write.
    return !clean.isEmpty() && out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           out.write(clean) == clean.size();
}
}  // namespace

// Finds the address a picture gets in the output. Web names and items with a URL source are
// linked; linked files and stored items are written to the export folder and addressed through the
// library folder.
void TFxnEditorHelper::libraryPictureLocation(TCustomRVData& aData, int anItemNo,
                                              QString& aLocation, bool& doDefault) {
    if (!FxnBuildRunning() || anItemNo < 0 || anItemNo >= aData.ItemCount()) return;
    auto* picture = dynamic_cast<TRVGraphicItemInfo*>(aData.GetItem(anItemNo));
    if (!picture) return;
    const QString name = picture->ItemText;
    if (name.isEmpty()) return;
    // From here on the picture is handled by this method, and the writer must not save a copy of
    // its own.
    doDefault = false;
    IFxnEditorProject* p = FxnEditorProject();
    const QString lower = name.toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))) {
        aLocation = name;  // outside pictures are linked, never copied
        return;
    }
    if (!p) return;
    // The two folders name the same place in two ways: this one is where files are written, libDir
    // is how pages refer to it. File names are appended directly, so both must end with a
    // separator.
    const QString exportDir = FxnRunningBuild().LibraryItemsExportPath
                                  ? FxnRunningBuild().LibraryItemsExportPath()
                                  : QString();
    const QString libDir =
        FxnRunningBuild().OutputDirLib ? FxnRunningBuild().OutputDirLib() : QString();
    const QString caption = p->GetItemCaption(name);
    const int source = p->GetItemSource(name);
    const QString ownerAdvice = QStringLiteral(
        "Make sure you are the owner of both the source and destination files and you have "
        "Read/Write permissions");
    const QString nameAdvice = QStringLiteral(
        "Make sure the file name only have valid characters and you have the proper permissions "
        "to access the file");
    const QString saveError = QStringLiteral("An error occurred while saving the file: \"%1\"");
    QString fileName;
    if (source == fxnSrcUrl) {
        aLocation = p->GetItemUrlLink(name);
        return;
    }
    if (source == fxnSrcFile) {
        const QString path = p->GetItemUrlFileAbsolute(name);
        // isFile also refuses a folder, not just a missing path.
        if (!QFileInfo(path).isFile()) {
            FxnBuildLog(QStringLiteral("An error occurred while including external library item "
                                       "\"%1\". The linked file doesn't exist on this system.")
                            .arg(caption),
                        ltWarning);
            return;
        }
        fileName = FxnSafeFileName(QFileInfo(path).fileName());
        QDir().mkpath(exportDir);
        const QString target = exportDir + fileName;
        // Needed because QFile::copy fails on an existing target, and the same picture may be
        // published for several pages.
        QFile::remove(target);
        if (publishedSvg(path, target)) {
            aLocation = libDir + fileName;
        } else {
            FxnBuildLog(saveError.arg(target) + QStringLiteral(". ") + ownerAdvice, ltWarning);
            aLocation.clear();
        }
    } else if (source == fxnSrcStored) {
        const std::optional<QByteArray> content = p->GetItemContent(name);
        QString ext = p->GetItemExtension(name);
        // Extensions may be stored with or without the dot. Caption "Logo" with ".png" or "png"
        // gives "Logo.png" either way.
        if (ext.startsWith(u'.')) ext = ext.mid(1);
        QByteArray bytes = content.value_or(QByteArray());
        // An item without an extension gets one from its bytes. This runs before the bytes are
        // sanitised, so the original format decides.
        if (ext.isEmpty()) ext = graphics::FormatExtension(graphics::DetectFormat(bytes));
        // An SVG is published as its sanitised copy: a browser would run its scripts and
        // fetch what it names.
        if (graphics::DetectFormat(bytes) == graphics::PictureFormat::Svg)
            bytes = graphics::SanitizeSvg(bytes);
        // The caption is free text, so the name has to be made fit for a file system before it is
        // joined to the folder.
        fileName = FxnSafeFileName(ext.isEmpty() ? caption : caption + u'.' + ext);
        QDir().mkpath(exportDir);
        const QString target = exportDir + fileName;
        QFile out(target);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
            out.write(bytes) == bytes.size()) {
            aLocation = libDir + fileName;
        } else {
            FxnBuildLog(saveError.arg(target) + QStringLiteral(". ") + nameAdvice, ltWarning);
            aLocation.clear();
        }
    }
    if (!fileName.isEmpty() && FxnRunningBuild().AddGeneratedFile)
        FxnRunningBuild().AddGeneratedFile(exportDir + fileName);
}

namespace {
// md5 of a picture's bytes -> its library item, while a picture import scope is open.
thread_local std::unique_ptr<QHash<QByteArray, QString>> importedPictures;
// A picture file's path -> its library item, in the same scope (a page shows the same files
// again and again: each is read once).
thread_local std::unique_ptr<QHash<QString, QString>> importedPictureFiles;

// The digest serves only as a compact key for equal bytes.
QByteArray pictureKey(const QByteArray& aBytes) {
    return QCryptographicHash::hash(aBytes, QCryptographicHash::Md5);
}

// The placeholder's bytes: a picture that shows it has lost its own.
const QByteArray& placeholderBytes() {
    // Drawn and encoded once, then kept, because the import compares embedded pictures with it.
    // The comparison works because the same drawing encodes to the same bytes.
    static const QByteArray bytes = TFxnEditorHelper::PlaceholderPicture()->Data();
    return bytes;
}
}  // namespace

// Opens the maps that let one import reuse pictures. A scope opened inside another returns early
// and shares the outer maps, so pictures are recognised across the documents of a larger import.
TFxnPictureImportScope::TFxnPictureImportScope() {
    if (importedPictures) return;
    importedPictures = std::make_unique<QHash<QByteArray, QString>>();
    importedPictureFiles = std::make_unique<QHash<QString, QString>>();
    FOwner = true;
}

TFxnPictureImportScope::~TFxnPictureImportScope() {
    // Only the scope that created the maps clears them; otherwise an inner scope would end the
    // reuse for the outer one.
    if (!FOwner) return;
    importedPictures.reset();
    importedPictureFiles.reset();
}

// Empty both for unknown bytes and when no scope is open. Without a scope, equal pictures
// therefore get separate library items.
QString TFxnPictureImportScope::Find(const QByteArray& aBytes) {
    return importedPictures ? importedPictures->value(pictureKey(aBytes)) : QString();
}

void TFxnPictureImportScope::Remember(const QByteArray& aBytes, const QString& anItemId) {
    // Without a scope there is nothing to fill, and the empty id of a failed creation must not be
    // remembered as an item.
    if (importedPictures && !anItemId.isEmpty())
        importedPictures->insert(pictureKey(aBytes), anItemId);
}

namespace {

// The library caption of a picture that came without a file of its own (a document's embedded
// picture): its alternative text, on one line and at most 64 characters; "" leaves the library
// its own default name.
QString pictureCaption(const QString& anAlt) {
    // simplified() turns line breaks and runs of spaces into single spaces; the loop then replaces
    // control characters that are left.
    QString caption = anAlt.simplified();
    for (QChar& c : caption)
        if (c.category() == QChar::Other_Control) c = u' ';
    // The cut may fall right after a space, which trimmed() removes, so the caption can end up
    // shorter than 64 characters.
    if (caption.size() > 64) caption = caption.left(64).trimmed();
    return caption;
}

}  // namespace

// Walks the document and makes its pictures refer to library items. A picture with a readable file
// is stored from that file; one with embedded bytes and no known item is stored from the bytes.
// ItemText then holds the item's id.
void TFxnEditorHelper::ImportImagesToLibrary(TRVDocument& doc) {
    IFxnEditorProject* p = FxnEditorProject();
    if (!p) return;
    // The item of these bytes: the one this import already stored, else a new one.
    const auto store = [&](const QByteArray& aBytes, const QString& aCaption,
                           const QString& anExtension) {
        // The remembered item is used only if the library still reports it as a picture, since it
        // may have been removed while the scope was open.
        QString id = TFxnPictureImportScope::Find(aBytes);
        if (!id.isEmpty() && p->GetItemKind(id) == fxnLibPicture) return id;
        // The library version may differ from the input in bytes and extension, which is why the
        // item is created from the returned values.
        const TFxnStoredPicture stored =
            FxnPictureForLibrary(aBytes, anExtension, p->GetCompressIncludedPics());
        id = p->CreateItem(aCaption, fxnLibPicture, fxnSrcStored, stored.Extension, stored.Bytes);
        // Remembered under the original bytes, not the stored ones, because the next equal picture
        // is looked up as it was read.
        TFxnPictureImportScope::Remember(aBytes, id);
        return id;
    };
    IterateRVItems_Backward(doc, [&](TCustomRVData& d, int itemNo) {
        auto* pic = dynamic_cast<TRVGraphicItemInfo*>(d.GetItem(itemNo));
        // Image maps and bar codes are graphic items too, but they are not library pictures and
        // are left alone.
        if (!pic || dynamic_cast<TFxnRVItemImageMap*>(pic) || dynamic_cast<TFxnRVItemBarCode*>(pic))
            return true;
        const QString named = pic->ImageFileName;  // as read, before any decoding below
        if (!named.isEmpty() && importedPictureFiles) {
            // A file already imported in this scope is answered from its name, without reading it
            // again.
            const QString known = importedPictureFiles->value(named);
            if (!known.isEmpty() && p->GetItemKind(known) == fxnLibPicture) {
                pic->ItemText = known;
                pic->ImageFileName.clear();
                return true;
            }
        }
        // Decoded only when the name as read is no file: "my%20pic.png" is tried as it stands
        // first and then as "my pic.png". A file whose real name contains "%20" is therefore still
        // found.
        if (!pic->ImageFileName.isEmpty() && !QFileInfo(pic->ImageFileName).isFile())
            pic->ImageFileName = QUrl::fromPercentEncoding(pic->ImageFileName.toUtf8());
        if (!pic->ImageFileName.isEmpty() && QFileInfo(pic->ImageFileName).isFile()) {
            QFile f(pic->ImageFileName);
            // A file that cannot be opened leaves the item as it was, and the walk goes on.
            if (!f.open(QIODevice::ReadOnly)) return true;
            const QFileInfo info(pic->ImageFileName);
            // "a.b.PNG" gives the caption "a.b" and the extension ".png".
            pic->ItemText =
                store(f.readAll(), info.completeBaseName(), u'.' + info.suffix().toLower());
            // Stored under the name as read, because the lookup above happens before any decoding.
            if (importedPictureFiles) importedPictureFiles->insert(named, pic->ItemText);
            // The item now refers to the library. A name left here would make a later import read
            // the file again.
            pic->ImageFileName.clear();
            return true;
        }
        // The library answers -1 for an id it does not hold (a picture pasted from another
        // project), the kinds of real items are above 0. A picture showing the placeholder has
        // lost its bytes: it keeps its name and stays out of the library.
        const bool known = !pic->ItemText.isEmpty() && p->GetItemKind(pic->ItemText) > 0;
        // Covers pictures whose bytes are all that is left of them, such as those pasted from
        // another project with that project's ids.
        if (!known && pic->Image && !pic->Image->Empty() &&
            pic->Image->Data() != placeholderBytes())
            pic->ItemText = store(pic->Image->Data(), pictureCaption(pic->Alt),
                                  graphics::FormatExtension(pic->Image->Format()));
        return true;
    });
}

void TFxnEditorHelper::ReplaceAnchorsToLowercase(TRVDocument& doc) {
    IterateRVItems_Forward(doc, [](TCustomRVData& d, int itemNo) {
        if (TRVCPInfo* cp = d.GetItemCheckpoint(itemNo)) cp->Name = cp->Name.toLower();
        return true;
    });
    // The checkpoint at the document's end belongs to no item, so the walk above does not reach
    // it.
    if (doc.EndCheckpoint) doc.EndCheckpoint->Name = doc.EndCheckpoint->Name.toLower();
}

// Retargets topic links after a paste gave the topics new ids. With A mapped to B, a link to topic
// A with anchor "sec" becomes a link to B with the same anchor.
void TFxnEditorHelper::_ReplaceHyperlinksToTopicIds(TRVDocument& doc,
                                                    const QHash<QString, QString>& map) {
    IterateRVItems_Backward(doc, [&](TCustomRVData& d, int itemNo) {
        TCustomRVItemInfo* item = d.GetItem(itemNo);
        const TRVStyle* st = d.GetRVStyle();
        // Text items are links through their text style, other items through their own property.
        // The range test covers a text item whose style number is not in the list.
        const bool link = item->StyleNo >= 0 ? st && item->StyleNo < int(st->TextStyles.size()) &&
                                                   st->TextStyles[size_t(item->StyleNo)].Jump
                                             : item->GetBoolValueEx(rvbpJump, st);
        if (!link || item->Tag.isEmpty()) return true;
        TFxnHyperlinkInfo info = GetHyperlinkInfoFromString(item->Tag);
        // Links to topics outside the map are left alone, so they still point to the original
        // topics.
        if (info.Kind == TFxnHyperlinkKind::hlkTopic && map.contains(info.Param1)) {
            info.Param1 = map.value(info.Param1);
            item->Tag = SetHyperlinkInfoToString(info);
        }
        return true;
    });
}

// Reports the style template at the caret, or -1 and an empty name when there is none. The text
// style is asked first and the paragraph style only when it names no template.
void TFxnEditorHelper::GetCurrentStyleTemplateInfo(TRVEditor& ed, int& id, QString& name) {
    id = -1;
    name.clear();
    TCustomRVData& d = ed.EditedData();
    const TRVStyle* st = d.GetRVStyle();
    if (!st || d.ItemCount() == 0) return;
    // Keeps a caret position outside the current item range from reaching GetItem.
    const int itemNo = std::clamp(ed.Caret().ItemNo, 0, d.ItemCount() - 1);
    TCustomRVItemInfo* item = d.GetItem(itemNo);
    const int ts = d.GetActualTextStyle(*item);
    if (ts >= 0 && ts < int(st->TextStyles.size())) id = st->TextStyles[size_t(ts)].StyleTemplateId;
    if (id < 0 && item->ParaNo >= 0 && item->ParaNo < int(st->ParaStyles.size()))
        id = st->ParaStyles[size_t(item->ParaNo)].StyleTemplateId;
    if (const TRVStyleTemplate* t = st->StyleTemplates.FindById(id)) name = t->Name;
}

}  // namespace fxn

// ---- Keys of editing controls ------------------------------------------------------------------

namespace fxn {

namespace {

constexpr std::uint16_t kVkApps = 93, kVkK = 75;
// Ten steps of 48 pixels reach the largest left indent of 480.
constexpr int kIndentStep = 48, kLargestLeftIndent = 480;  // pixels at 96 ppi

QString headingName(int aLevel) {
    return QStringLiteral("heading %1").arg(aLevel);
}

// The style template of that name applied to the selection (the caret's paragraph).
void applyTemplateNamed(TRVEditor& anEditor, const QString& aName) {
    // Does nothing when the document has no template of that name, so a shortcut for a missing
    // heading changes no text.
    const TRVStyle* st = anEditor.EditedData().GetRVStyle();
    if (!st) return;
    if (const TRVStyleTemplate* t = st->StyleTemplates.FindByName(aName))
        TFxnEditor::Instance().ApplyStyleToSelection(&anEditor, t->Id);
}

// A copy of the paragraph style with other indents, an equal one reused or the copy appended as
// not standard, for the paragraph of the item.
void setIndents(TRVEditor& anEditor, int anItemNo, int aLeft, int aFirst) {
    // Works on a copy because a paragraph style is shared by number: changing the entry itself
    // would move the other paragraphs that use it. The item's paragraph number must be valid,
    // which IndentAtCaret checks beforehand.
    TCustomRVData& d = anEditor.EditedData();
    TRVStyle* st = d.GetRVStyle();
    TParaInfo para = st->ParaStyles[size_t(d.GetItem(anItemNo)->ParaNo)];
    para.LeftIndent = aLeft;
    para.FirstIndent = aFirst;
    anEditor.ApplyParaStyle(FxnFindOrAddParaStyle(*st, para));
}

}  // namespace

// Only spaces end a word, so punctuation stays in it: in "see foo, bar" with the caret at offset 6
// the result is "foo,". The search stays inside one item, so a word split by formatting gives just
// the part at the caret.
QString TFxnEditorHelper::WordAtCaret(TRVEditor& anEditor) {
    TCustomRVData& d = anEditor.EditedData();
    if (d.ItemCount() == 0) return {};
    const TRVEditPosition caret = anEditor.Caret();
    const TCustomRVItemInfo* item = d.GetItem(std::clamp(caret.ItemNo, 0, d.ItemCount() - 1));
    if (item->StyleNo < 0) return {};
    const QString& text = item->ItemText;
    // The offset is clamped first because both loops index the text from it.
    int from = std::clamp(caret.Offset, 0, int(text.size())), to = from;
    while (from > 0 && text[from - 1] != u' ') --from;
    while (to < text.size() && text[to] != u' ') ++to;
    return text.mid(from, to - from);
}

// Works out which heading level the promote and demote shortcuts should apply. From "heading 3"
// promoting gives 2 and demoting gives 4.
int TFxnEditorHelper::HeadingLevelAfter(TRVEditor& anEditor, bool doPromote) {
    int id = -1;
    QString name;
    GetCurrentStyleTemplateInfo(anEditor, id, name);
    // Without a template at the caret there is no level to count from, and -1 leads to a name that
    // no ordinary heading has.
    if (id < 0 || name.isEmpty()) return -1;
    int level = 1;
    while (level <= 10 && name != headingName(level)) ++level;
    // For a style that is no heading the search stops at 11, so the step gives 10 or 12 and the
    // range test turns that into 1 for promoting and 2 for demoting. Promoting "heading 1" gives 0
    // and stays at 1.
    level += doPromote ? -1 : 1;
    if (level < 1 || level > 9) level = doPromote ? 1 : 2;
    return level;
}

// Handles Tab and Shift+Tab at the start of a paragraph. True means something was changed and the
// key is used up; false lets the editor treat it as an ordinary key.
bool TFxnEditorHelper::IndentAtCaret(TRVEditor& anEditor, int aStep) {
    if (anEditor.SelectionExists()) return false;
    TCustomRVData& d = anEditor.EditedData();
    TRVStyle* st = d.GetRVStyle();
    if (!st || d.ItemCount() == 0) return false;
    const TRVEditPosition caret = anEditor.Caret();
    const int n = std::clamp(caret.ItemNo, 0, d.ItemCount() - 1);
    // Away from an item's start Tab has its usual meaning.
    if (caret.Offset != 0) return false;
    // A list item's start: one level deeper or higher in its list.
    if (n > 0 && d.GetItem(n - 1)->StyleNo == rvsListMarker) {
        auto* marker = static_cast<TRVMarkerItemInfo*>(d.GetItem(n - 1));
        const bool listExists = marker->ListNo >= 0 && marker->ListNo < int(st->ListStyles.size());
        // Levels count from 0: in a list with 3 levels an item at level 2 cannot go deeper, since
        // 2 + 1 is not below 3.
        if (aStep > 0 && listExists &&
            marker->Level + 1 < int(st->ListStyles[size_t(marker->ListNo)].Levels.size())) {
            ++marker->Level;
            return true;
        }
        if (aStep < 0 && marker->ListNo >= 0 && marker->Level >= 1) {
            --marker->Level;
            return true;
        }
        // At either end of the list's range the key is handed back instead of changing the
        // paragraph's indents.
        return false;
    }
    const TCustomRVItemInfo* item = d.GetItem(n);
    // Offset 0 may also be the start of a later item within a paragraph, for example after a
    // change of formatting; indenting applies to the first item only.
    if (!item->IsParaStart() || item->ParaNo < 0 || item->ParaNo >= int(st->ParaStyles.size()))
        return false;
    const bool empty =
        anEditor.ItemEndOffset(n) == 0 || (item->StyleNo >= 0 && item->ItemText.isEmpty());
    // A paragraph with no content at all is not indented. An empty first item followed by more
    // items of the same paragraph still counts as content.
    if (empty && (n + 1 == d.ItemCount() || d.GetItem(n + 1)->IsParaStart())) return false;
    // Steps and limits are given in pixels but styles store the document's own units, so both are
    // converted before they are compared or added.
    const auto units = [&](int pixels) {
        return RVConvertLength(pixels, rvstuPixels, st->Units, st->UnitsPixelsPerInch);
    };
    const TParaInfo& para = st->ParaStyles[size_t(item->ParaNo)];
    // Copied into plain numbers because setIndents may append to the style list, after which the
    // reference above may no longer be valid.
    const int first = para.FirstIndent, left = para.LeftIndent, step = units(aStep);
    int indent = left + step;
    if (aStep < 1) {
        // Going back removes a first-line indent first and lowers the left indent on later
        // presses. Left 96 and first 48 become 96/0, then 48/0, then 0/0, and then the key is no
        // longer handled.
        if (first >= 1) {
            setIndents(anEditor, n, left, 0);
            return true;
        }
        indent = std::max(indent, 0);
        if (indent >= left && first == 0) return false;
        // At a left indent of 0 the first line is reset as well, so a negative first-line indent
        // cannot reach beyond the margin.
        setIndents(anEditor, n, indent, indent == 0 ? 0 : first);
        return true;
    }
    // Going forward starts with the first line and then moves the whole paragraph: 0/0 becomes
    // left 0 with first 48, then left 48 with first 48, and so on.
    if (first == 0) {
        setIndents(anEditor, n, left, step);
        return true;
    }
    const int largest = units(kLargestLeftIndent);
    // The last step is shortened to the limit: from 460 pixels a step of 48 gives 508, which
    // becomes 480. Once at the limit the key is not handled.
    indent = std::min(indent, largest);
    if (left >= largest) return false;
    setIndents(anEditor, n, indent, first);
    return true;
}

// Handles the popup key, the configurable style shortcuts and Ctrl+K. Services are looked up on
// each call and may be absent, in which case their keys do nothing here.
void TFxnEditorHelper::DoOnKeyDown(TRVEditor& anEditor, QObject* aSender, std::uint16_t& aKey,
                                   std::uint8_t aShift) {
    IFxnCliServiceEvents* events = container::ServiceLocator::tryResolve<IFxnCliServiceEvents>();
    if (aKey == kVkApps && events) events->OnPopupNeededForRVEditor().Invoke(aSender);
    if (IFxnCliOptionsSettings* settings =
            container::ServiceLocator::tryResolve<IFxnCliOptionsSettings>()) {
        struct Shortcut {
            const char* name;
            std::function<QString()> templateName;
        };
        // The names are the settings' shortcut names. Templates are given as functions so that
        // promote and demote read the style at the caret only when their shortcut was pressed.
        const Shortcut shortcuts[] = {
            {"StyleNormal", [] { return QStringLiteral("Normal"); }},
            {"StyleHeading1", [] { return headingName(1); }},
            {"StyleHeading2", [] { return headingName(2); }},
            {"StyleHeading3", [] { return headingName(3); }},
            {"StylePromotePara", [&] { return headingName(HeadingLevelAfter(anEditor, true)); }},
            {"StyleDemotePara", [&] { return headingName(HeadingLevelAfter(anEditor, false)); }},
        };
        for (const Shortcut& s : shortcuts)
            if (settings->IsShortCutFor(QLatin1String(s.name), aKey, aShift)) {
                applyTemplateNamed(anEditor, s.templateName());
                // A key of 0 marks it as used up. The first match ends the method, so a style
                // shortcut set to Ctrl+K takes precedence over the keyword command below.
                aKey = 0;
                return;
            }
    }
    // The word at the caret goes to the listeners, and the key itself is left unchanged.
    if (aKey == kVkK && (aShift & ssCtrl) && events)
        events->OnAddWordToKeywords().Invoke(aSender, WordAtCaret(anEditor));
}

void TFxnEditorHelper::DoOnKeyPress(TRVEditor& anEditor, QObject* aSender, QChar& aKey,
                                    std::uint8_t aShift) {
    if (aKey == u'\t') {
        // Shift reverses the direction. The tab character is swallowed only if an indent or list
        // level changed; otherwise it is typed.
        if (IndentAtCaret(anEditor, (aShift & ssShift) ? -kIndentStep : kIndentStep))
            aKey = QChar(0);
        return;
    }
    if (aKey == u' ' && (aShift & ssCtrl)) {
        // Cleared before the service is looked up, so Ctrl+Space inserts no space even when nobody
        // offers completion.
        aKey = QChar(0);
        if (IFxnCliServiceEvents* events =
                container::ServiceLocator::tryResolve<IFxnCliServiceEvents>())
            events->OnAutoCompletionNeeded().Invoke(aSender, WordAtCaret(anEditor));
    }
}

}  // namespace fxn

// ---- Views of editing controls ---------------------------------------------------------------

namespace fxn {

namespace {

// Holds plain pointers and owns neither side. There is no lock, so access belongs on one thread.
std::map<TRVEditor*, IFxnEditorView*>& views() {
    static std::map<TRVEditor*, IFxnEditorView*> v;
    return v;
}

}  // namespace

void TFxnEditorHelper::RegisterView(TRVEditor* anEditor, IFxnEditorView* aView) {
    // A null view removes the entry. This has to happen before the editor or its view is
    // destroyed, because later lookups would follow the old pointer.
    if (aView)
        views()[anEditor] = aView;
    else
        views().erase(anEditor);
}

IFxnEditorView* TFxnEditorHelper::ViewOf(TRVEditor* anEditor) {
    // find is used instead of the index operator, which would add an empty entry for an unknown
    // editor.
    const auto it = views().find(anEditor);
    return it == views().end() ? nullptr : it->second;
}

// Joins the caret rectangles at both ends with the full rectangles of the items between them. A
// selection from item 2 to item 5 uses the carets in 2 and 5 and the whole of 3 and 4.
QRectF TFxnEditorHelper::SelectionRect(TRVEditor& anEditor, const TRVDocLayout& aLayout) {
    if (!anEditor.SelectionExists()) return {};
    TCustomRVData& d = anEditor.EditedData();
    const auto [from, to] = anEditor.SelectionBounds();
    QRectF rect = aLayout.CaretRect({&d, from.ItemNo, from.Offset});
    rect = rect.united(aLayout.CaretRect({&d, to.ItemNo, to.Offset}));
    for (int i = from.ItemNo + 1; i < to.ItemNo; ++i) rect = rect.united(aLayout.ItemRect(&d, i));
    return rect;
}

// Moves the caret up or down through the view's layout. False means there was no layout or caret
// rectangle to work with; true means the move was dealt with, even if the caret stayed where it
// was.
bool TFxnEditorHelper::MoveCaretByLine(TRVEditor& anEditor, bool doMoveDown) {
    const auto it = views().find(&anEditor);
    const TRVDocLayout* layout = it == views().end() ? nullptr : it->second->Layout();
    if (!layout) return false;
    TCustomRVData& d = anEditor.EditedData();
    const TRVEditPosition caret = anEditor.Caret();
    const QRectF rect = layout->CaretRect({&d, caret.ItemNo, caret.Offset});
    if (rect.isNull()) return false;
    // Just beyond the caret's line; the nearest position there is on the next line.
    const QPointF target(rect.center().x(), doMoveDown ? rect.bottom() + 1 : rect.top() - 1);
    // The horizontal centre of the caret is kept, so the move lands as near as possible below or
    // above the old place.
    const TRVPosition p = layout->PointToPosition(target);
    // A position in other data, such as a table cell, or none at all leaves the caret alone:
    // SetCaret below takes item numbers of the edited data.
    if (p.Data != &d || p.ItemNo < 0) return true;
    anEditor.SetCaret(p.ItemNo, p.Offset);
    return true;
}

void TFxnEditorHelper::CleanContent(TRVEditor& anEditor) {
    try {
        // Failures are logged and not passed on, so a caller can go on with the content even if
        // the unused styles could not be removed.
        anEditor.DeleteUnusedStyles();
    } catch (const std::exception& e) {
        container::Container& c = container::ServiceLocator::global();
        if (c.isBuilt() && c.isRegistered<IFxnServiceDebugLogging>())
            c.resolve<IFxnServiceDebugLogging>().LogException(
                e, QStringLiteral("TFxnEditorHelper.CleanContent(OBJECT)"));
    }
}

void TFxnEditorHelper::ScrollToSelection(TRVEditor& anEditor) {
    const auto it = views().find(&anEditor);
    if (it == views().end()) return;
    const TRVDocLayout* layout = it->second->Layout();
    if (!layout) return;
    const QRectF rect = SelectionRect(anEditor, *layout);
    // An empty rectangle, as SelectionRect gives without a selection, causes no scrolling.
    if (!rect.isEmpty()) it->second->ScrollToVisible(rect);
}

}  // namespace fxn
