/*
 * Runs each case on a fresh document: set-up, command, check, then a single undo, comparing the
 * items saved after the set-up with the items after the command and again after the undo.
 */
#include <gtest/gtest.h>

#include "EditFormatFixture.h"

namespace fxn::test {

void RunFormatCases(const std::vector<FormatCase>& cases) {
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        Edited e;
        if (c.setUp) c.setUp(e);
        const QByteArray before = e.items();
        const bool hadUndo = e.editor.CanUndo();
        c.act(e);
        c.check(e);
        if (!e.editor.CanUndo() && !hadUndo) {
            ADD_FAILURE() << "the change left no undo step";
            continue;
        }
        EXPECT_NE(e.items(), before) << "the command changed nothing";
        ASSERT_TRUE(e.editor.Undo());
        EXPECT_EQ(e.items(), before) << "undo did not give the document back";
    }
}

}  // namespace fxn::test
