// Feeds arbitrary bytes, as the pipe client cuts them, to the library-item receiver: no crash,
// and content is only ever set on an item the same transfer created.
#include <cstdint>
#include <cstdlib>
#include <QSet>

#include "core/Fxn.Cli.Services.Clipboard.h"
#include "platform/ipc/Pipes.h"

namespace {

struct Target : fxn::IFxnClipbdLibItemTarget {
    QSet<QString> ids;
    QString CreateItem() override {
        // Nothing is ever removed from the set, so size plus one is always a new id: with "1" and
        // "2" held, the next is "3".
        const QString id = QString::number(ids.size() + 1);
        ids.insert(id);
        return id;
    }
    // Shared by all the setters: an id that CreateItem did not hand out in this run aborts, which
    // the fuzzer reports as a crash.
    void check(const QString& id) {
        if (!ids.contains(id)) std::abort();
    }
    void SetItemCaption(const QString& id, const QString&) override { check(id); }
    void SetItemExtension(const QString& id, const QString&) override { check(id); }
    void SetItemUrlLink(const QString& id, const QString&) override { check(id); }
    void SetItemUrlFile(const QString& id, const QString&) override { check(id); }
    void SetItemKind(const QString& id, int) override { check(id); }
    void SetItemSource(const QString& id, int) override { check(id); }
    void SetItemContent(const QString& id, const QByteArray& c) override {
        check(id);
        // Content of exactly kMaxContent bytes still passes.
        if (c.size() > fxn::TFxnClipbdLibItemReceiver::kMaxContent) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Made afresh for each input, so ids from an earlier run cannot satisfy the check.
    Target target;
    fxn::TFxnClipbdLibItemReceiver receiver(target);
    fxn::ipc::LineReader reader;
    const auto sink = [&](const QByteArray& piece, bool eol) { receiver.DataIn(piece, eol); };
    reader.Feed(reinterpret_cast<const char*>(data), size, sink);
    // Hands over what the reader still holds once the input ends, such as a last line without its
    // line end.
    reader.Flush(sink);
    fxn::FxnPipeNameFromAnnouncement(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
