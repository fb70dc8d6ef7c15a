// The project library: items, fields, the folder tree and staged contents.
#include "data/client/Fxn.Data.LibraryItems.h"
#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.Files.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "platform/container/Container.h"
#include "platform/remoting/Errors.h"

namespace fxn {

using dataset::TDALocateOptions;

namespace {

// Works on the library table and on the contents of its items, which are kept apart from the rows.
// Field access places the table's cursor with LocateItem inside a guarded, logged body. New
// contents go to temporary files listed by item id in FContentsToSave, where an empty path stands
// for a deletion. In server mode they are applied at once; otherwise _PendingDelta hands them over
// and _Sent clears what has gone, while _CancelUpdates drops them. Reading a content looks at that
// list before asking the service.
const QString kId = QStringLiteral("idlibraryitems");
const QString kParent = QStringLiteral("idparent");
const QString kCaption = QStringLiteral("caption");
const QString kExtension = QStringLiteral("extension");
const QString kUrlLink = QStringLiteral("urllink");
const QString kUrlFile = QStringLiteral("urlfile");
const QString kKind = QStringLiteral("kind");
const QString kSource = QStringLiteral("source");

// Ids match whatever their case. Methods take the row's own spelling of the id as the key to
// FContentsToSave, so one item does not get two entries.
constexpr TDALocateOptions kById{.CaseInsensitive = true};

// Builds the format of a log line and leaves %s and %d in it for the log arguments:
// fmt("SetItemKind", "\"%s\", %d") gives TFxnLibraryItems.SetItemKind("%s", %d).
QString fmt(const char* aMethod, const char* anArgs) {
    return QStringLiteral("TFxnLibraryItems.") + QLatin1String(aMethod) + QLatin1Char('(') +
           QLatin1String(anArgs) + QLatin1Char(')');
}

}  // namespace

// ---- Content text form -------------------------------------------------------------------------

void WriteUTF8StringToStream(QIODevice& aStream, const QString& aText) {
    // The prefix counts UTF-8 bytes, not characters, lowest byte first: "é" is written as 02 00 00
    // 00 C3 A9.
    const QByteArray bytes = aText.toUtf8();
    const qint32 count = static_cast<qint32>(bytes.size());
    char head[4];
    for (int i = 0; i < 4; ++i)
        head[i] = static_cast<char>((static_cast<quint32>(count) >> (8 * i)) & 0xFF);
    if (aStream.write(head, 4) != 4 || (count > 0 && aStream.write(bytes) != bytes.size()))
        throw remoting::EROException(QStringLiteral("Stream write error."));
}

// Reverses WriteUTF8StringToStream. aMaxLength limits the byte count, and a negative one sets no
// limit. A short stream or a bad length raises, so no cut text is returned.
QString ReadUTF8StringFromStream(QIODevice& aStream, int aMaxLength) {
    const QByteArray head = aStream.read(4);
    if (head.size() < 4) throw remoting::EROException(QStringLiteral("Unexpected end of stream."));
    quint32 raw = 0;
    // Through quint8, a byte such as 0x80 adds just 0x80; a signed char would spread its sign over
    // the higher bytes.
    for (int i = 0; i < 4; ++i)
        raw |= static_cast<quint32>(static_cast<quint8>(head[i])) << (8 * i);
    const qint32 count = static_cast<qint32>(raw);
    if (count < 0 || (aMaxLength >= 0 && count > aMaxLength))
        throw remoting::EROException(
            QStringLiteral("Stream read error: Invalid string length \"%1\"").arg(count));
    if (count == 0) return QString();
    // Never allocate more than the stream can give.
    if (!aStream.isSequential() && aStream.bytesAvailable() < count)
        throw remoting::EROException(QStringLiteral("Unexpected end of stream."));
    const QByteArray bytes = aStream.read(count);
    if (bytes.size() < count)
        throw remoting::EROException(QStringLiteral("Unexpected end of stream."));
    return QString::fromUtf8(bytes);
}

// Keeps ASCII letters, digits, space, '-' and '_' and drops the rest without a substitute: "Café
// #2" becomes "Caf 2", and a caption of other characters becomes empty.
QString FilterLibraryCaptionString(const QString& aCaption) {
    QString out;
    out.reserve(aCaption.size());
    for (const QChar ch : aCaption) {
        const char16_t c = ch.unicode();
        if (c == u' ' || c == u'-' || c == u'_' || (c >= u'0' && c <= u'9') ||
            (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
            out += ch;
    }
    return out;
}

// ---- TFxnLibraryItems ---------------------------------------------------------------------------

TFxnLibraryItems::TFxnLibraryItems(dataset::TDAMemTable* aDataTable,
                                   TmodDataConnection& aConnection)
    : TFxnFuncBase(aDataTable), FConnection(aConnection), FCaptions(aDataTable) {
    container::Container& c = container::ServiceLocator::global();
    FSvcFiles = &c.resolve<IFxnServiceFiles>();
    FSvcUserNotification = &c.resolve<IFxnCliServiceUserNotification>();
}

TFxnLibraryItems::~TFxnLibraryItems() {
    try {
        // Removes the staged files of changes that were never applied. _CancelUpdates raises again
        // what it catches, and an exception leaving a destructor would end the program.
        _CancelUpdates();
    } catch (...) {
    }
}

bool TFxnLibraryItems::IsRootId(const QString& anItemId) const {
    return anItemId.compare(QLatin1String(kFxnRootLibraryItemId), Qt::CaseInsensitive) == 0;
}

// Puts the cursor on the item's row, which Value, Edit and Delete then work on. A further locate
// or scan moves it away, so a row needed again must be located again.
bool TFxnLibraryItems::LocateItem(const QString& anItemId) {
    if (anItemId.isEmpty()) return false;
    return FDataTable->Locate(kId, {anItemId}, kById);
}

// Shared by the text getters; aMethod only names the caller in the log. An item not found gives an
// empty text, the same as an empty field.
QString TFxnLibraryItems::ReadText(const QString& anItemId, const char* aField,
                                   const char* aMethod) {
    QString result;
    RunGuarded(fmt(aMethod, "\"%s\""), {anItemId}, [&] {
        if (LocateItem(anItemId)) result = FDataTable->Value(QLatin1String(aField)).toString();
    });
    return result;
}

int TFxnLibraryItems::ReadInt(const QString& anItemId, const char* aField, const char* aMethod) {
    int result = -1;
    RunGuarded(fmt(aMethod, "\"%s\""), {anItemId}, [&] {
        if (LocateItem(anItemId))
            result = FxnIntValue(FDataTable->Value(QLatin1String(aField)), -1);
    });
    return result;
}

// Shared by the single-field setters: locates the row, then edits, sets and posts one field. False
// means the item was not found and nothing was written.
bool TFxnLibraryItems::WriteValue(const QString& anItemId, const char* aField,
                                  const QVariant& aValue, const QString& aLogFmt,
                                  const QVariantList& aLogArgs) {
    bool result = false;
    RunGuarded(aLogFmt, aLogArgs, [&] {
        if (!LocateItem(anItemId)) return;
        FDataTable->Edit();
        FDataTable->SetValue(QLatin1String(aField), aValue);
        FDataTable->Post();
        result = true;
    });
    return result;
}

QString TFxnLibraryItems::GenerateUniqueCaption(const QString& aBaseCaption,
                                                const QStringList& aFilteredItems) {
    QString base = aBaseCaption.trimmed().isEmpty() ? FxnTr("NewItem") : aBaseCaption;
    // The filter runs before the cut, so dropped characters use up none of the caption size.
    base = FilterLibraryCaptionString(base).left(kFxnLibCaptionSize);
    QString result = base;
    RunGuarded(fmt("GenerateUniqueCaption", "\"%s\", LIST"), {aBaseCaption}, [&] {
        // No walk memory is passed: with aFilteredItems left out of the count, candidates that a
        // remembered walk passed as taken may be free.
        result = FxnUniqueLibraryCaption(base, kFxnLibCaptionSize, [&](const QString& aLowered) {
            return FCaptions.IsTaken(aLowered, aFilteredItems);
        });
    });
    return result;
}

QString TFxnLibraryItems::CreateItem() {
    QString result;
    RunGuarded(fmt("CreateItem", ""), {},
               [&] { result = AppendItem(QString(), -1, -1, QString()); });
    return result;
}

QString TFxnLibraryItems::CreateItemWithFields(const QString& aCaption, int aKind, int aSource,
                                               const QString& anExtension) {
    QString result;
    RunGuarded(fmt("CreateItemWithFields", "\"%s\", %d, %d, \"%s\""),
               {aCaption, aKind, aSource, anExtension},
               [&] { result = AppendItem(aCaption, aKind, aSource, anExtension); });
    return result;
}

// Adds a row under the root and returns its id, or an empty text when there is no root row to hang
// it on. The caption may come out numbered, so a caller that needs it must read it back.
QString TFxnLibraryItems::AppendItem(const QString& aCaption, int aKind, int aSource,
                                     const QString& anExtension) {
    if (!LocateItem(QLatin1String(kFxnRootLibraryItemId))) return QString();
    const QString rootId = FDataTable->Value(kId).toString();
    const QString base = aCaption.trimmed().isEmpty() ? QStringLiteral("NewItem") : aCaption;
    // Asked before Append, because the question may switch the table's filter off and read its
    // rows, which must not meet a half-filled new row.
    const QString caption = FCaptions.UniqueForNewRow(
        FilterLibraryCaptionString(base).left(kFxnLibCaptionSize), kFxnLibCaptionSize);
    const QString id = NewItemId(32);
    FDataTable->Append();
    FDataTable->SetValue(kId, id);
    FDataTable->SetValue(kParent, rootId);
    FDataTable->SetValue(kCaption, caption);
    // -1 leaves the field unset. Other values are kept as signed bytes, so 200 would be stored as
    // -56.
    if (aKind != -1) FDataTable->SetValue(kKind, static_cast<int>(static_cast<qint8>(aKind)));
    if (aSource != -1) FDataTable->SetValue(kSource, static_cast<int>(static_cast<qint8>(aSource)));
    if (!anExtension.isEmpty()) FDataTable->SetValue(kExtension, anExtension);
    FDataTable->Post();
    return id;
}

bool TFxnLibraryItems::DeleteItem(const QString& anItemId) {
    std::set<QString> visited;
    const bool result = DeleteItemTree(anItemId, visited);
    return result;
}

// Deletes depth first: the children, each with its own tree, then the item. A child that cannot be
// deleted stops the work, so its parents stay, but siblings deleted before it are gone. With
// children B and C, where C is a system variable, B goes, C and the folder stay, and the result is
// false.
bool TFxnLibraryItems::DeleteItemTree(const QString& anItemId, std::set<QString>& aVisited) {
    if (!FDataTable || !FDataTable->Active() || anItemId.isEmpty() || IsRootId(anItemId))
        return false;
    // A tree damaged into a loop ends here instead of recursing without end.
    if (!aVisited.insert(anItemId.toUpper()).second) return false;
    bool result = false;
    RunGuarded(fmt("DeleteItem", "\"%s\""), {anItemId}, [&] {
        // The ids are gathered before anything is deleted, because each nested call moves the
        // cursor and sets its own filter.
        QStringList children;
        FDataTable->SetFilter({{kParent, anItemId, true}});
        FDataTable->SetFiltered(true);
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
            children << FDataTable->Value(kId).toString();
        FDataTable->SetFiltered(false);
        FDataTable->SetFilter({});

        for (const QString& child : children)
            if (!DeleteItemTree(child, aVisited)) return;

        // The deletion step never raises: a refused deletion is a false result.
        try {
            if (!LocateItem(anItemId)) return;
            if (FxnIntValue(FDataTable->Value(kKind), -1) == kFxnLibKindSystemVariable) return;
            const QString id = FDataTable->Value(kId).toString();
            FDataTable->Delete();
            // A content staged for the item will no longer be sent, so its file goes. The empty
            // path then marks the stored content for deletion.
            auto it = FContentsToSave.find(id);
            if (it != FContentsToSave.end() && !it->second.isEmpty()) QFile::remove(it->second);
            FContentsToSave[id] = QString();
            result = true;
        } catch (...) {
            // Brings the table back out of a half-done change, so that later calls find it
            // browsing.
            if (FDataTable->State() != dataset::TDATableState::dsBrowse) FDataTable->Cancel();
        }
    });
    ApplyInServerMode();
    return result;
}

// The match is exact, upper and lower case included, unlike the uniqueness check, and the first
// row in the table's current order wins.
QString TFxnLibraryItems::GetItemByCaption(const QString& aCaption) {
    QString result;
    RunGuarded(fmt("GetItemByCaption", "\"%s\""), {aCaption}, [&] {
        FDataTable->SetFiltered(false);
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
            if (FDataTable->Value(kCaption).toString() == aCaption) {
                result = FDataTable->Value(kId).toString();
                return;
            }
    });
    return result;
}

QString TFxnLibraryItems::GetItemCaption(const QString& anItemId) {
    return ReadText(anItemId, "caption", "GetItemCaption");
}
QString TFxnLibraryItems::GetItemExtension(const QString& anItemId) {
    return ReadText(anItemId, "extension", "GetItemExtension");
}
QString TFxnLibraryItems::GetItemParent(const QString& anItemId) {
    return ReadText(anItemId, "idparent", "GetItemParent");
}
QString TFxnLibraryItems::GetItemUrlFile(const QString& anItemId) {
    return ReadText(anItemId, "urlfile", "GetItemUrlFile");
}
QString TFxnLibraryItems::GetItemUrlLink(const QString& anItemId) {
    return ReadText(anItemId, "urllink", "GetItemUrlLink");
}
int TFxnLibraryItems::GetItemKind(const QString& anItemId) {
    return ReadInt(anItemId, "kind", "GetItemKind");
}
int TFxnLibraryItems::GetItemSource(const QString& anItemId) {
    return ReadInt(anItemId, "source", "GetItemSource");
}

// An empty aIncludingKinds lets every kind through. The result is sorted by caption and copied out
// of the table, so it stays valid while the cursor moves.
TFxnLibraryItemsInfoArray TFxnLibraryItems::GetItemList(const std::vector<int>& aIncludingKinds) {
    TFxnLibraryItemsInfoArray result;
    RunGuarded(fmt("GetItemList", "LIST"), {}, [&] {
        FDataTable->SetFiltered(false);
        FDataTable->SetSort({{kCaption, false}});
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next()) {
            const int kind = FxnIntValue(FDataTable->Value(kKind), -1);
            if (!aIncludingKinds.empty() &&
                std::find(aIncludingKinds.begin(), aIncludingKinds.end(), kind) ==
                    aIncludingKinds.end())
                continue;
            result.push_back({FDataTable->Value(kId).toString(),
                              FDataTable->Value(kCaption).toString(),
                              FDataTable->Value(kExtension).toString(), kind,
                              FxnIntValue(FDataTable->Value(kSource), -1)});
        }
    });
    return result;
}

// Returns the stored path if it exists as it is, else the path joined to the project's folder if
// that exists, else the stored one again, so a result does not prove that the file is there. With
// the project in /work, img\a.png is last tried as /work/img/a.png.
QString TFxnLibraryItems::GetItemUrlFileAbsolute(const QString& anItemId) {
    const QString stored = GetItemUrlFile(anItemId);
    if (stored.isEmpty() || QFileInfo::exists(stored)) return stored;
    const QString projectFile = FConnection.Projects().GetProjectName();
    if (projectFile.isEmpty()) return stored;
    const QDir folder = QFileInfo(projectFile).absoluteDir();
    for (const QString& relative :
         {stored, QString(stored).replace(QLatin1Char('\\'), QLatin1Char('/'))}) {
        const QString joined = folder.filePath(relative);
        if (QFileInfo::exists(joined)) return joined;
    }
    return stored;
}

QString TFxnLibraryItems::GetProjectItem() {
    QString result;
    RunGuarded(fmt("GetProjectItem", ""), {}, [&] {
        if (LocateItem(QLatin1String(kFxnRootLibraryItemId)))
            result = QLatin1String(kFxnRootLibraryItemId);
    });
    return result;
}

// Only the parent is stored, so flamAdd, flamAddFirst and flamInsert come to the same: the item
// goes into the folder that holds the reference. flamAddChild and flamAddChildFirst put it into
// the reference or the nearest folder or root above it. The root is never moved, and false means
// nothing changed.
bool TFxnLibraryItems::MoveItem(const QString& anItemId, const QString& aReferencedItemId,
                                TFxnLibraryItemAttachMode oAttachMode) {
    if (IsRootId(anItemId)) return false;
    bool result = false;
    QString siblingParent;
    bool viaParent = false;
    RunGuarded(fmt("MoveItem", "\"%s\", \"%s\", %d"),
               {anItemId, aReferencedItemId, static_cast<int>(oAttachMode)}, [&] {
                   if (!LocateItem(aReferencedItemId)) return;
                   const QString referenceParent = FDataTable->Value(kParent).toString();
                   if (!LocateItem(anItemId)) return;
                   switch (oAttachMode) {
                       case flamAdd:
                       case flamAddFirst:
                       case flamInsert:
                           if (IsRootId(aReferencedItemId) || referenceParent.isEmpty()) return;
                           // Left for a second call after this guarded body ends. That call uses
                           // flamAddChild, which never sets viaParent, so it cannot repeat.
                           siblingParent = referenceParent;
                           viaParent = true;
                           return;
                       case flamAddChild:
                       case flamAddChildFirst:
                           break;
                       default:
                           return;
                   }
                   // The target folder: the reference or the nearest folder (or the root) above it.
                   QString target;
                   QString current = aReferencedItemId;
                   std::set<QString> seen;
                   // Climbs from the reference: a picture inside folder F is no folder, so the
                   // next step finds F and stops. The seen set ends a loop of parents, and a
                   // missing row ends the climb without a target.
                   while (seen.insert(current.toUpper()).second && LocateItem(current)) {
                       if (FxnIntValue(FDataTable->Value(kKind), -1) == kFxnLibKindFolder ||
                           IsRootId(current)) {
                           target = FDataTable->Value(kId).toString();
                           break;
                       }
                       current = FDataTable->Value(kParent).toString();
                   }
                   if (target.isEmpty()) return;
                   // Never into the item itself or a folder inside it.
                   seen.clear();
                   // Climbs from the target towards the root. Moving A into its own subfolder B
                   // meets B, then A, and is refused; otherwise A and B would hang on each other,
                   // cut off from the root.
                   for (QString up = target; seen.insert(up.toUpper()).second && LocateItem(up);
                        up = FDataTable->Value(kParent).toString())
                       if (up.compare(anItemId, Qt::CaseInsensitive) == 0) return;
                   // Both climbs moved the cursor, so without this Edit would hit another row.
                   if (!LocateItem(anItemId)) return;
                   FDataTable->Edit();
                   FDataTable->SetValue(kParent, target);
                   FDataTable->Post();
                   result = true;
               });
    if (viaParent) return MoveItem(anItemId, siblingParent, flamAddChild);
    return result;
}

// Returns the caption the row really got, or an empty text when the item is missing.
QString TFxnLibraryItems::SetItemCaption(const QString& anItemId, const QString& aCaption) {
    QString result;
    RunGuarded(fmt("SetItemCaption", "\"%s\", \"%s\""), {anItemId, aCaption}, [&] {
        if (!LocateItem(anItemId)) return;
        const QString id = FDataTable->Value(kId).toString();
        // The row's own id is excluded, so the item does not turn its own change from "Logo" to
        // "logo" into "logo1". The id comes from the row because excluded ids are compared
        // exactly.
        const QString caption = GenerateUniqueCaption(aCaption, {id});
        if (!LocateItem(id)) return;
        FDataTable->Edit();
        FDataTable->SetValue(kCaption, caption);
        FDataTable->Post();
        result = FDataTable->Value(kCaption).toString();
    });
    return result;
}

bool TFxnLibraryItems::SetItemExtension(const QString& anItemId, const QString& anExtension) {
    return WriteValue(anItemId, "extension", anExtension, fmt("SetItemExtension", "\"%s\", \"%s\""),
                      {anItemId, anExtension});
}
bool TFxnLibraryItems::SetItemUrlFile(const QString& anItemId, const QString& anUrlFile) {
    return WriteValue(anItemId, "urlfile", anUrlFile, fmt("SetItemUrlFile", "\"%s\", \"%s\""),
                      {anItemId, anUrlFile});
}
bool TFxnLibraryItems::SetItemUrlLink(const QString& anItemId, const QString& anUrlLink) {
    return WriteValue(anItemId, "urllink", anUrlLink, fmt("SetItemUrlLink", "\"%s\", \"%s\""),
                      {anItemId, anUrlLink});
}
bool TFxnLibraryItems::SetItemKind(const QString& anItemId, int aKind) {
    return WriteValue(anItemId, "kind", static_cast<int>(static_cast<qint8>(aKind)),
                      fmt("SetItemKind", "\"%s\", %d"), {anItemId, aKind});
}
bool TFxnLibraryItems::SetItemSource(const QString& anItemId, int aSource) {
    return WriteValue(anItemId, "source", static_cast<int>(static_cast<qint8>(aSource)),
                      fmt("SetItemSource", "\"%s\", %d"), {anItemId, aSource});
}

// ---- Content ------------------------------------------------------------------------------------

std::unique_ptr<QBuffer> TFxnLibraryItems::GetItemContent(const QString& anItemId,
                                                          bool* oFetchFailed) {
    if (oFetchFailed) *oFetchFailed = false;
    std::unique_ptr<QBuffer> result;
    RunGuarded(fmt("GetItemContent", "\"%s\""), {anItemId}, [&] {
        if (!LocateItem(anItemId)) return;
        const QString id = FDataTable->Value(kId).toString();
        result = std::make_unique<QBuffer>();
        result->open(QIODevice::ReadWrite);
        // The bytes read become the stream's own: shared, not copied into it.
        auto pending = FContentsToSave.find(id);
        // A staged change wins over the stored content, so the caller sees the content as last
        // set, saved or not.
        if (pending != FContentsToSave.end()) {
            // A pending deletion or a lost file reads as no content.
            QFile f(pending->second);
            if (!pending->second.isEmpty() && f.open(QIODevice::ReadOnly))
                result->buffer() = f.readAll();
        } else {
            try {
                result->buffer() = FConnection.ServiceFxn5().GetLibraryItemContent(id);
            } catch (const std::exception& e) {
                // The buffer is returned empty, like a content without bytes; only this flag tells
                // the two apart.
                if (oFetchFailed) *oFetchFailed = true;
                QString text = FxnTr(
                    "An error occurred while fetching the library item content from the project "
                    "file. Make sure this is a valid Folionix project: %s");
                FSvcUserNotification->NotifyUser(
                    text.replace(QLatin1String("%s"), QString::fromUtf8(e.what())),
                    TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
            }
        }
        result->seek(0);
    });
    return result;
}

QString TFxnLibraryItems::GetItemContentAsText(const QString& anItemId) {
    try {
        // The value of a system variable is not read from its content but asked of the callback;
        // without a callback it is empty.
        if (GetItemKind(anItemId) == kFxnLibKindSystemVariable)
            return FBuiltInVariableValue ? FBuiltInVariableValue(anItemId) : QString();
        std::unique_ptr<QBuffer> content = GetItemContent(anItemId);
        if (!content || content->size() == 0) return QString();
        return ReadUTF8StringFromStream(*content, -1);
    } catch (...) {
        return QString();
    }
}

QString TFxnLibraryItems::GetItemContentChecksum(const QString& anItemId) {
    QString result;
    RunGuarded(fmt("GetItemContentChecksum", "\"%s\""), {anItemId}, [&] {
        // Asks the service alone and does not look at FContentsToSave, unlike GetItemContent.
        if (LocateItem(anItemId))
            result = FConnection.ServiceFxn5().GetLibraryItemContentChecksum(
                FDataTable->Value(kId).toString());
    });
    return result;
}

TFxnLibraryItemsInfoArray TFxnLibraryItems::GetItemsWithSameContent(
    const QString& anItemId, const QStringList& aFilteredItems) {
    TFxnLibraryItemsInfoArray result;
    RunGuarded(fmt("GetItemsWithSameContent", "\"%s\", LIST"), {anItemId}, [&] {
        if (!LocateItem(anItemId)) return;
        const QStringList ids = FConnection.ServiceFxn5().GetLibraryItemsWithSameContent(
            FDataTable->Value(kId).toString(), aFilteredItems);
        for (const QString& id : ids) {
            // The reply is filtered again, ignoring case. Only Id is filled in; the caller must
            // look up the rest.
            if (aFilteredItems.contains(id, Qt::CaseInsensitive)) continue;
            TFxnLibraryItemsInfo info;
            info.Id = id;
            result.push_back(info);
        }
    });
    return result;
}

// Writes the content to a temporary file and enters it under the item's id, which must be spelled
// as in the row. The stream must be open and readable; a null one stages an empty content. On
// failure it raises, and what was staged before stays as it was.
void TFxnLibraryItems::StageContent(const QString& anItemId, QIODevice* aContent) {
    auto it = FContentsToSave.find(anItemId);
    const bool isNew = it == FContentsToSave.end() || it->second.isEmpty();
    if (aContent && (!aContent->isOpen() || !aContent->isReadable()))
        throw Exception(QStringLiteral("The content stream cannot be read."));
    auto copy = [aContent](QFileDevice& aFile) {
        bool ok = true;
        if (!aContent) return ok;
        // Rewinds a stream its writer left at the end, such as the buffer of
        // SetItemContentFromText. A sequential stream is read from where it stands.
        if (!aContent->isSequential()) aContent->seek(0);
        char chunk[65536];
        for (qint64 n; ok && (n = aContent->read(chunk, sizeof chunk)) > 0;)
            ok = aFile.write(chunk, n) == n;
        return ok;
    };
    QString error;
    if (isNew) {
        // A fresh name nothing reads before this returns: written in place, without the
        // temporary file, rename and disk sync that keep an earlier staged content whole.
        const QString path = FSvcFiles->TempPath_GetSession(QStringLiteral("lib")) + NewItemId(32);
        QFile file(path);
        bool ok =
            file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && copy(file) && file.flush();
        file.close();
        ok = ok && file.error() == QFileDevice::NoError;
        error = file.errorString();
        if (ok) {
            // Entered only once the file is complete, so the list does not name a half-written
            // file.
            FContentsToSave[anItemId] = path;
            return;
        }
        // Removes the partial file. After a failed open the path may belong to a file that was
        // already there, so it is left alone.
        if (file.error() != QFileDevice::OpenError) file.remove();
    } else {
        // QSaveFile puts the new bytes in place only at the commit, so a failure before it keeps
        // the earlier staged content.
        QSaveFile file(it->second);
        const bool ok = file.open(QIODevice::WriteOnly) && copy(file);
        error = file.errorString();
        if (ok && files::CommitSaveFile(file, &error)) return;
    }
    throw Exception(QStringLiteral("The library item content could not be staged: %1").arg(error));
}

bool TFxnLibraryItems::SetItemContent(const QString& anItemId, QIODevice* aContent) {
    bool result = false;
    RunGuarded(fmt("SetItemContent", "\"%s\", STREAM"), {anItemId}, [&] {
        if (!LocateItem(anItemId)) return;
        StageContent(FDataTable->Value(kId).toString(), aContent);
        result = true;
    });
    ApplyInServerMode();
    return result;
}

bool TFxnLibraryItems::SetItemContentFromBytes(const QString& anItemId,
                                               const QByteArray& aContent) {
    QBuffer buffer;
    // Must come before open: QBuffer ignores setData while it is open.
    buffer.setData(aContent);
    buffer.open(QIODevice::ReadOnly);
    return SetItemContent(anItemId, &buffer);
}

bool TFxnLibraryItems::SetItemContentFromFile(const QString& anItemId,
                                              const QString& aContentFile) {
    QFile file(aContentFile);
    // A missing file is a false result, an existing one that cannot be opened an exception.
    if (!QFileInfo(aContentFile).isFile()) return false;
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The file \"%1\" cannot be read.").arg(aContentFile));
    return SetItemContent(anItemId, &file);
}

bool TFxnLibraryItems::SetItemContentFromText(const QString& anItemId,
                                              const QString& aContentText) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    WriteUTF8StringToStream(buffer, aContentText);
    return SetItemContent(anItemId, &buffer);
}

void TFxnLibraryItems::ApplyInServerMode() {
    if (FConnection.IsServerMode()) _ApplyUpdates();
}

// Sends one entry at a time and drops it only after the service took it. If a call raises, that
// entry and the ones after it stay staged for another try.
void TFxnLibraryItems::_ApplyUpdates() {
    try {
        while (!FContentsToSave.empty()) {
            auto it = FContentsToSave.begin();
            const QString id = it->first;
            const QString path = it->second;
            if (!path.isEmpty()) {
                QFile f(path);
                if (!f.open(QIODevice::ReadOnly))
                    throw Exception(
                        QStringLiteral("The staged content of the library item \"%1\" is missing.")
                            .arg(id));
                const QByteArray content = f.readAll();
                f.close();
                FConnection.ServiceFxn5().SetLibraryItemContent(id, content);
                QFile::remove(path);
            } else {
                FConnection.ServiceFxn5().DeleteLibraryItemContent(id);
            }
            FContentsToSave.erase(id);
        }
    } catch (...) {
        LogCurrentException(QStringLiteral("TFxnLibraryItems._ApplyUpdates"), {});
        throw;
    }
}

// Turns the staged contents into a change set, one delete or insert per item, and leaves
// FContentsToSave as it is; _Sent removes the entries afterwards. nullopt means nothing is staged.
std::optional<dataset::TDADelta> TFxnLibraryItems::_PendingDelta() {
    dataset::TDADelta delta;
    delta.TableName = QStringLiteral("libraryitemscontent");
    // The order fixes the indexes used below: 0 is the id, 1 the content, 2 the project.
    delta.FieldNames = {QStringLiteral("idlibraryitems"), QStringLiteral("content"),
                        QStringLiteral("idproject")};
    int recId = 0;
    try {
        for (const auto& [id, path] : FContentsToSave) {
            if (path.isEmpty()) {
                // A deleted item's content goes in the same transaction as its row.
                dataset::TDADeltaChange& change =
                    delta.Add(dataset::TDADeltaChangeType::ctDelete, recId++);
                change.Old(0) = {true, id};
                continue;
            }
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                throw Exception(
                    QStringLiteral("The staged content of the library item \"%1\" is missing.")
                        .arg(id));
            dataset::TDADeltaChange& change =
                delta.Add(dataset::TDADeltaChangeType::ctInsert, recId++);
            change.New(0) = {true, id};
            change.New(1) = {true, f.readAll()};
            change.New(2) = {true, QVariant()};  // the server stamps the session's project
        }
    } catch (...) {
        LogCurrentException(QStringLiteral("TFxnLibraryItems._PendingDelta"), {});
        throw;
    }
    if (delta.Changes.empty()) return std::nullopt;
    return delta;
}

// Clears the entries that aDelta, as built by _PendingDelta, has carried over; ids it does not
// name stay staged.
void TFxnLibraryItems::_Sent(const dataset::TDADelta& aDelta) {
    for (const dataset::TDADeltaChange& change : aDelta.Changes) {
        const bool deletion = change.ChangeType() == dataset::TDADeltaChangeType::ctDelete;
        const auto it =
            FContentsToSave.find((deletion ? change.Old(0) : change.New(0)).value.toString());
        // Skips an entry that has changed its kind since: if a content was sent and the item
        // deleted meanwhile, the empty path stays, and the deletion goes out with the next delta.
        if (it == FContentsToSave.end() || it->second.isEmpty() != deletion) continue;
        if (!deletion) QFile::remove(it->second);
        FContentsToSave.erase(it);
    }
}

// Drops all staged changes, content deletions included, so the stored contents count again. A file
// that cannot be removed is logged where a log is at hand and left behind, and the loop goes on
// with the others.
void TFxnLibraryItems::_CancelUpdates() {
    try {
        for (const auto& [id, path] : FContentsToSave) {
            if (path.isEmpty() || !QFileInfo::exists(path)) continue;
            if (!QFile::remove(path) && FSvcDebugLogging)
                FSvcDebugLogging->LogError(
                    QStringLiteral("TFxnLibraryItems._CancelUpdates.Delete"));
        }
        FContentsToSave.clear();
    } catch (...) {
        LogCurrentException(QStringLiteral("TFxnLibraryItems._CancelUpdates"), {});
        throw;
    }
}

}  // namespace fxn
