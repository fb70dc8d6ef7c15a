// Copy and Paste with the library tree focused: Copy offers the current item on the clipboard
// (never the root), Paste is enabled only while an item is announced and receives it.
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include "LibraryFixture.h"
#include "WindowFocus.h"
#include "core/Fxn.Cli.Services.Clipboard.h"

namespace librarytest {
namespace {

using namespace fxn;

class LibraryClipboard : public Library {
protected:
    void focus(const QString& anId) {
        panel()->show();
        ASSERT_TRUE(tree()->FocusNode(anId));
        // The commands follow the application's focus widget.
        ASSERT_TRUE(fxn::test::focus(tree()->View()));
        settle();
    }
    static bool announced() {
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        return mime && mime->hasFormat(FxnClipbdPipeFormat());
    }
};

TEST_F(LibraryClipboard, CopyOffersTheCurrentItemAndPasteReceivesIt) {
    QApplication::clipboard()->clear();
    const QString id = item("Chart", kFxnLibKindPicture);
    lib().SetItemContentFromFile(id, png("chart.png", Qt::blue));
    lib().SetItemExtension(id, QStringLiteral("png"));
    settle();
    focus(root());
    EXPECT_FALSE(enabled("actnCopy"));  // the root is never offered
    EXPECT_FALSE(enabled("actnPaste"));
    focus(id);
    ASSERT_TRUE(enabled("actnCopy"));
    // The keys run the commands (not the view's copy of the caption).
    QTest::keyClick(tree()->View(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(announced());
    EXPECT_TRUE(enabled("actnPaste"));
    // Pasted here too (the same project receives a copy under a unique caption).
    const size_t before = lib().GetItemList({kFxnLibKindPicture}).size();
    QTest::keyClick(tree()->View(), Qt::Key_V, Qt::ControlModifier);
    auto& clipboard = dynamic_cast<TFxnCliServiceClipboard&>(
        container::ServiceLocator::global().resolve<IFxnCliServiceClipboard>());
    EXPECT_TRUE(fxn::test::waitFor([&] {
        return !clipboard.IsReceiving() && lib().GetItemList({kFxnLibKindPicture}).size() != before;
    }));
    const auto pictures = lib().GetItemList({kFxnLibKindPicture});
    ASSERT_EQ(pictures.size(), before + 1);
    QString copy;
    for (const auto& p : pictures)
        if (p.Id != id) copy = p.Id;
    EXPECT_NE(lib().GetItemCaption(copy), QStringLiteral("Chart"));
    EXPECT_EQ(lib().GetItemExtension(copy), QStringLiteral("png"));
    EXPECT_EQ(md5(lib().GetItemContent(copy)->data()), md5(lib().GetItemContent(id)->data()));
    QApplication::clipboard()->clear();
    EXPECT_FALSE(enabled("actnPaste"));
}

}  // namespace
}  // namespace librarytest
