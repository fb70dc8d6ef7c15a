// A project made through data access for the analyzer tests: topics and snippets whose content
// is built as documents and stored in the native stream.
#pragma once

#include <functional>
#include <QBuffer>

#include "Fixture.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_RVItems.h"
#include "richtext/RVFStream.h"
#include "richtext/RVTable.h"

namespace fxn::test {

// A new text style that is a hyperlink; its number.
inline int jumpStyle(TRVDocument& d) {
    TFontInfo f;
    f.Jump = true;
    d.GetRVStyle()->TextStyles.push_back(f);
    return int(d.GetRVStyle()->TextStyles.size()) - 1;
}

inline void anchor(TCustomRVItemInfo& anItem, const QString& aName) {
    anItem.Checkpoint = std::make_unique<TRVCPInfo>();
    anItem.Checkpoint->Name = aName;
}

// Appends an item (a new paragraph for aPara 0) and answers it.
template <class T>
T& add(TCustomRVData& d, std::unique_ptr<T> anItem, int aPara = -1) {
    T& ref = *anItem;
    d.AddItem(std::move(anItem), aPara);
    return ref;
}

class AnalyzerFixture : public DictionariesFixture {
protected:
    void SetUp() override {
        DictionariesFixture::SetUp();
        FxnRegisterRVItems();
        MakeInfoDictionary(userFolder, "en", "1033",
                           "hello world guide mail don't here is a see the link text");
        // A template whose settings hold a library picture.
        Settings().SetTemplatesUserPath(work.filePath("templates/"));
        writeFile(work.filePath("templates/html/mine/template.info"),
                  "[config]\nname=Mine\nextension=html\n[var_logo]\nname=Logo\nkind=libpicture\n");
        Start();
        connection->Projects().NewProject(path("analyze.fxn"));
    }
    void TearDown() override {
        connection->Projects().CloseProject();
        DictionariesFixture::TearDown();
    }
    using Builder = std::function<void(TRVDocument&)>;
    static QByteArray stream(const Builder& aBuild) {
        TRVStyle style;
        TRVDocument doc(&style);
        aBuild(doc);
        return SaveRVFToBytes(doc);
    }
    QString topic(const QString& aCaption, const Builder& aBuild, int aKind = 0) {
        const QString id = connection->Topics().CreateTopic();
        connection->Topics().SetTopicCaption(id, aCaption);
        if (aKind) connection->Topics().SetTopicKind(id, aKind);
        if (aBuild) {
            QBuffer b;
            b.setData(stream(aBuild));
            b.open(QIODevice::ReadOnly);
            connection->Topics().SetTopicContent(id, &b);
        }
        return id;
    }
    QString snippet(const QString& aCaption, const Builder& aBuild) {
        const QString id = connection->LibraryItems().CreateItem();
        connection->LibraryItems().SetItemCaption(id, aCaption);
        connection->LibraryItems().SetItemKind(id, 7);
        connection->LibraryItems().SetItemContentFromBytes(id, stream(aBuild));
        return id;
    }
    // Plain texts, one paragraph each.
    static Builder texts(QStringList aTexts) {
        return [aTexts](TRVDocument& d) {
            for (const QString& t : aTexts) d.AddText(t, 0, 0);
        };
    }
    // The item texts of a topic's stored content.
    QStringList storedTexts(const QString& aTopicId) {
        auto b = connection->Topics().GetTopicContent(aTopicId);
        TRVStyle style;
        TRVDocument doc(&style);
        QStringList out;
        if (b && LoadRVFFromBytes(doc, b->data()))
            for (int i = 0; i < doc.ItemCount(); ++i) out << doc.GetItemText(i);
        return out;
    }
};

}  // namespace fxn::test
