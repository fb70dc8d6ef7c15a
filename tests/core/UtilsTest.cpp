// Shared routines: versions, locale and charset tables, text clean-up, link heuristics, copying
// folder trees and running outside programs.
#include "core/base/u_Fxn_RunProgram.h"
#include "core/base/u_Fxn_Utils.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

using namespace fxn;

// Parts are compared as numbers from the left, so 1.10 is above 1.9 although it sorts lower as
// text. A missing part counts as 0, which makes 2 equal to 2.0.0.0. A part that is no number
// counts as 0 too: 1.x equals 1.0 and is below 1.1. The result is exactly 1, -1 or 0.
TEST(Utils, CompareVersionStrings) {
    struct Case {
        const char *a, *b;
        int expected;
    } cases[] = {{"1.10", "1.9", 1},      {"1.9", "1.10", -1}, {"2.0", "2", 0},
                 {"2", "2.0.0.0", 0},     {"1.x", "1.0", 0},   {"1.x", "1.1", -1},
                 {"7.0.1", "7.0.0.9", 1}, {"", "0", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersionStrings(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(Utils, LocaleTable) {
    // The size is pinned, so a change that adds or drops an entry has to change this number with
    // it.
    EXPECT_EQ(LocaleTable().size(), 162u);
    struct Case {
        const char* code;
        TFxnLocaleInfo expected;
    } cases[] = {
        {"DE", {"de-de", 1031, 1252}},
        {"pt-BR", {"pt-br", 1046, 1252}},
        {"uk", {"uk", 1058, 1251}},
        {"en", {}},
        {"xx-yy", {}},
        {"fr", {"fr-fr", 1036, 1252}},
        {"de-XX", {}},
        {"nb-no", {"nb-no", 1044, 1252}},
        {"zh-h", {"zh-h", 3076, 0}},
        {"it-xx", {}},
        {"ja-jp", {"ja", 1041, 0}},
    };
    // Codes match in any case and come back in the table's lower-case spelling. A bare language
    // can find the entry with the doubled region (fr gives fr-fr), and ja-jp finds the bare ja. An
    // unknown region does not fall back to its language: de-XX gives the default-constructed
    // value, as an unknown code does.
    for (const Case& c : cases) EXPECT_EQ(GetLocaleInfoByCode(c.code), c.expected) << c.code;
}

TEST(Utils, CharsetTable) {
    EXPECT_EQ(CharsetTable().size(), 13u);
    EXPECT_EQ(GetCodePageForCharset(238), 1250);
    EXPECT_EQ(GetCodePageForCharset(128), 932);
    // Charset 77 is answered with code page 1252, and the web name lookup below agrees with it.
    EXPECT_EQ(GetCodePageForCharset(77), 1252);
    EXPECT_EQ(GetCharsetWebName(204), "windows-1251");
    EXPECT_EQ(GetCharsetWebName(77), "windows-1252");
}

TEST(Utils, ItemIdsAreUpperHexAndNew) {
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString id = NewItemId(32);
        EXPECT_EQ(id.size(), 32);
        // A text equal to its own upper-case form holds no lower-case letter; digits pass
        // unchanged.
        EXPECT_EQ(id, id.toUpper());
        EXPECT_FALSE(id.contains('-'));
        seen.insert(id);
    }
    // A set keeps one of each value, so 50 entries after 50 rounds mean that no id came twice.
    EXPECT_EQ(seen.size(), 50);
    EXPECT_EQ(NewItemId(8).size(), 8);
}

TEST(Utils, TextCleanUp) {
    // Tab, line feed, form feed and carriage return are dropped, the vertical tab stays, and the
    // no-break space (C2 A0) becomes a plain blank. The literals are split after \x0B because a
    // hex escape takes in every hex digit that follows, and the next letter is a d.
    EXPECT_EQ(RemoveControlChars(QString::fromUtf8("a\tb\nc\x0B"
                                                   "d\fe\rf\xc2\xa0g")),
              QString::fromUtf8("abc\x0B"
                                "def g"));
    // Breaks at both ends go away and a run of them shrinks to a single CR LF.
    EXPECT_EQ(NormalizeLineBreaks("\r\n\r\na\r\n\r\n\r\nb\r\n"), "a\r\nb");
    EXPECT_EQ(NormalizeLineBreaks("a\r\r\r\nb"), "a\r\nb");
    // The tab goes along with the non-ASCII letter, but CR and LF stay.
    EXPECT_EQ(KeepPrintableAscii(QString::fromUtf8("a\xc3\xa9\tb\r\n")), "ab\r\n");
    EXPECT_EQ(GetTrailingNumber("Topic 12"), 12);
    EXPECT_EQ(GetTrailingNumber("Topic"), -1);
    // Of a longer run of digits the last nine count: 123456789012 gives 456789012. Nine digits
    // always fit a 32-bit int; -1 stands for no number at the end.
    EXPECT_EQ(GetTrailingNumber("x123456789012"), 456789012);
    QStringList list{"b", "A", "a", "B", "c"};
    // Equality ignores case, and the spelling that came first in the input stays: A wins over a, b
    // over B.
    SortAndRemoveDuplicates(list);
    EXPECT_EQ(list, (QStringList{"A", "b", "c"}));
}

TEST(Utils, LinkHeuristics) {
    struct Case {
        const char* text;
        bool expected;
    } urls[] = {{"www.a", true},         {"news:ab", true},     {"news:a", false},
                {"http://a.b", false},   {"http://ab.c", true}, {"http://www", false},
                {"https://ab.cd", true}, {"ftp://abc.d", true}, {"www.a b", false},
                {"www.abc.", false},     {"www..abc", false},   {" www.abc ", true},
                {"mailto:a@b.cd", true}, {"mailto:a@b", false}, {"abcdef", false}};
    for (const Case& c : urls) EXPECT_EQ(IsLikelyUrl(c.text), c.expected) << c.text;
    // The bare extension, the extension with its dot and a file mask are all accepted, in any
    // case.
    for (const char* yes : {"png", ".PNG", "*.jpg", "TIFF"})
        EXPECT_TRUE(IsImageFileName(yes)) << yes;
    for (const char* no : {"svg", "", "*.txt"}) EXPECT_FALSE(IsImageFileName(no)) << no;
    EXPECT_TRUE(IsValidMailtoLink("mailto:john.doe@example.com"));
    EXPECT_FALSE(IsValidMailtoLink("MAILTO:john@example.com"));
}

TEST(Utils, DelimitedText) {
    const QStringList items{"plain", "with|bar", "with \"quote\"", ""};
    const QString text = DelimitedTextJoin(items, '|');
    // An item holding the delimiter or a quote is wrapped in quotes, with inner quotes doubled.
    // The empty last item is written as nothing, so the text ends with the delimiter.
    EXPECT_EQ(text, "plain|\"with|bar\"|\"with \"\"quote\"\"\"|");
    EXPECT_EQ(DelimitedTextSplit(text, '|'), items);
    // An empty text gives no items, not one empty item.
    EXPECT_EQ(DelimitedTextSplit("", '|'), QStringList());
    EXPECT_EQ(DelimitedTextSplit("a, b,\"c,d\"", ','), (QStringList{"a", " b", "c,d"}));
}

TEST(Utils, CopyDirectoryTreeSkipsSvnAndCopiesLinksAsLinks) {
    QTemporaryDir dir;
    const QString src = dir.filePath("src"), dst = dir.filePath("dst");
    QDir().mkpath(src + "/sub/.svn");
    // ASSERT_TRUE returns from the enclosing function, here the lambda alone, which is why the
    // lambda has to return void.
    auto write = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    write(src + "/a.txt");
    write(src + "/sub/b.txt");
    write(src + "/sub/.svn/entries");
    // The link leads from sub back up to src, so a copy that followed it would descend without
    // end.
    ASSERT_EQ(::symlink("..", QFile::encodeName(src + "/sub/loop").constData()), 0);
    ASSERT_EQ(::symlink("/etc/hostname", QFile::encodeName(src + "/outside").constData()), 0);
    QStringList copied;
    CopyDirectoryTree(src, dst, &copied);
    // The order in which a folder is read is not fixed, so the list is sorted before it is
    // compared. Links are copied but not listed.
    copied.sort();
    EXPECT_EQ(copied, (QStringList{dst + "/a.txt", dst + "/sub/b.txt"}));
    EXPECT_FALSE(QFileInfo::exists(dst + "/sub/.svn"));
    EXPECT_TRUE(QFileInfo(dst + "/sub/loop").isSymLink());
    // The relative target is kept as written: seen from dst/sub, ".." is dst, not src.
    EXPECT_EQ(QFile::symLinkTarget(dst + "/sub/loop"), QFileInfo(dst).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(dst + "/outside").isSymLink());
}

TEST(Utils, RunProgramAndWaitUsesAnArgumentVector) {
    QTemporaryDir dir;
    QString out;
    // Each argument arrives whole: blanks, quotes and shell characters are data, not syntax.
    EXPECT_TRUE(RunProgramAndWait(dir.path(), "printf", {"[%s]", "a b", "\"q\"", "$(id);|"}, out));
    // printf repeats its format for the arguments left over, so three arguments give three pairs
    // of brackets.
    EXPECT_EQ(out, "[a b][\"q\"][$(id);|]");
    EXPECT_TRUE(RunProgramAndWait(dir.path(), "/bin/pwd", {}, out));
    // pwd ends its line with a line feed, which the captured text no longer has. The path is made
    // canonical because the temporary folder may be reached through a link.
    EXPECT_EQ(out, QFileInfo(dir.path()).canonicalFilePath());
    EXPECT_FALSE(RunProgramAndWait(dir.path(), "/bin/false", {}, out));
    EXPECT_TRUE(out.startsWith("System Error: ")) << out.toStdString();
    // The last argument decides which exit codes count as success; without it the same exit code 1
    // failed above.
    EXPECT_TRUE(RunProgramAndWait(dir.path(), "/bin/false", {}, out, std::nullopt,
                                  [](int code) { return code == 1; }));
    EXPECT_FALSE(RunProgramAndWait(dir.path(), dir.filePath("missing-program"), {}, out));
    EXPECT_TRUE(out.startsWith("System Error: ")) << out.toStdString();
    // Standard error is captured too; the output file is gone afterwards.
    EXPECT_FALSE(RunProgramAndWait(dir.path(), "ls", {dir.filePath("nothing-here")}, out));
    EXPECT_TRUE(out.contains("nothing-here")) << out.toStdString();
}

TEST(Utils, RunProgramAndWaitStopsAProgramOverItsTimeLimit) {
    QString out;
    EXPECT_FALSE(RunProgramAndWait(QString(), "sleep", {"30"}, out, std::nullopt, {}, 100));
    // A false result alone could come from another failure, so the message is checked for the
    // limit.
    EXPECT_TRUE(out.contains("did not end within 100 ms")) << out.toStdString();
}

namespace {

// Whether the process is gone (or only its exit status is left).
bool processEnded(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself hold blanks or a ")", so the last one
    // is searched for.
    const qsizetype close = line.lastIndexOf(')');
    // In "1234 (sleep) S 1" the ")" is at 11 and the state letter at 13, hence the + 2. Z is a
    // process that has ended but was not yet waited for; it keeps its entry in /proc. A line
    // without ")" counts as ended too.
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

}  // namespace

TEST(Utils, RunProgramAndWaitEndsTheProgramWithTheProcessThatStartedIt) {
    // A process of its own runs a program that would go on for a minute, and is killed: the
    // program, in a process group of its own, must not outlive it.
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    const pid_t runner = ::fork();
    ASSERT_GE(runner, 0);
    // The child must leave through _exit: returning would run the remaining tests a second time
    // and let its copy of dir delete the folder.
    if (runner == 0) {
        QString out;
        // The pid is written under another name and then renamed, so the reader never sees a
        // half-written file. exec keeps the shell's pid, so $$ is also the pid of sleep.
        RunProgramAndWait(dir.path(), "/bin/sh",
                          {"-c", "echo $$ > pid.part && mv pid.part pid && exec sleep 60"}, out);
        ::_exit(0);
    }
    pid_t program = 0;
    // Waits up to 1000 times 10 ms. toInt gives 0 for a text that is no number, which keeps the
    // loop going.
    for (int i = 0; i < 1000 && !program; ++i) {
        QFile f(pidFile);
        if (f.open(QIODevice::ReadOnly)) program = f.readAll().trimmed().toInt();
        if (!program) ::usleep(10000);
    }
    ::kill(runner, SIGKILL);
    ::waitpid(runner, nullptr, 0);
    ASSERT_GT(program, 0) << "the program did not start";
    bool ended = false;
    // The end comes some time after the kill, so it is polled for up to five seconds.
    for (int i = 0; i < 500 && !ended; ++i) {
        ended = processEnded(program);
        if (!ended) ::usleep(10000);
    }
    EXPECT_TRUE(ended) << "the program outlived the process that ran it";
    if (!ended) ::kill(program, SIGKILL);
}

TEST(Utils, RunProgramAndWaitEndsTheProgramAndItsChildrenOnAStopRequest) {
    // The program starts a child of its own and waits for it; the stop request comes once the
    // child runs, and neither may go on.
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    // Counts the calls of the stop check; 0 would mean that it was never asked.
    int asked = 0;
    QString out;
    const bool ok = RunProgramAndWait(
        dir.path(), "/bin/sh", {"-c", "sleep 60 & echo $! > pid.part && mv pid.part pid && wait"},
        out, std::nullopt, {}, -1, [&] {
            ++asked;
            // The file appears after the child was started, so the stop cannot come too early. The
            // shell's wait keeps the shell itself running until then.
            return QFileInfo::exists(pidFile);
        });
    EXPECT_FALSE(ok);
    EXPECT_GT(asked, 0);
    EXPECT_TRUE(out.contains("stopped before it ended")) << out.toStdString();
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the program's child did not start";
    const pid_t child = f.readAll().trimmed().toInt();
    ASSERT_GT(child, 0);
    // The child belongs to the shell, not to this process, so waitpid cannot be used on it and
    // /proc is polled instead.
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        ended = processEnded(child);
        if (!ended) ::usleep(10000);
    }
    EXPECT_TRUE(ended) << "the program's child outlived the stop request";
    if (!ended) ::kill(child, SIGKILL);
    // A stop request that never comes leaves the program to end by itself.
    EXPECT_TRUE(RunProgramAndWait(dir.path(), "/bin/true", {}, out, std::nullopt, {}, -1,
                                  [] { return false; }));
}

TEST(Utils, FileVersionOfTheProgram) {
    // An empty file name asks for the version of the running program; four numbers in the format
    // give three dots.
    const QString v = GetFileVersionString("", "%d.%d.%d.%d");
    EXPECT_EQ(v.count('.'), 3);
    EXPECT_TRUE(v.startsWith("7.")) << v.toStdString();
    EXPECT_EQ(GetFileVersionString("/bin/ls", "%d.%d.%d.%d"), "");
}
