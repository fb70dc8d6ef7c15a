// Lines that do not wrap on screen (code) wrap at the margin on pages, never cut off.
#include <gtest/gtest.h>

#include "ViewFixtures.h"

namespace fxn::viewtest {
namespace {

TEST(WrapAtMargin, NoWrapLinesWrapOnlyOnPages) {
    Doc d;
    TParaInfo code;
    code.Options.Include(rvpaoNoWrap);
    d.style->ParaStyles.push_back(code);
    const int codePara = int(d.style->ParaStyles.size()) - 1;
    d->AddText(Words(60, 1), 0, codePara);
    for (bool pages : {false, true}) {
        SCOPED_TRACE(pages ? "pages" : "screen");
        TRVDocLayout layout(*d.doc, *d.style);
        layout.SetWrapAtMargin(pages);
        layout.Format(300);
        EXPECT_EQ(layout.Units().size() > 1, pages) << layout.Units().size();
    }
}

}  // namespace
}  // namespace fxn::viewtest
