// DOS-style names and files: resolution with letter case and "\", the
// directory search, text reading and safe rewriting.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/halt.h"
#include "support_files.h"
#include "support_temp_dir.h"

namespace tv {
namespace {

// Turns a real path into the spelling a DOS program would pass. The argument is a copy, so the
// caller's string is untouched.
std::string Backslashed(std::string s) {
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// A directory that cannot be opened gives an empty list. The names are sorted because readdir
// promises no order, so two listings can be compared directly.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A scratch directory, made the current directory for the test.
class DosFilesTest : public ::testing::Test {
  protected:
    // The scratch directory must exist before anything else happens, since all the names below are
    // relative to it. Both.txt and BOTH.TXT are two separate files, so these tests need a file
    // system that tells letter case apart.
    void SetUp() override {
        scratch_.emplace("tv_dosfiles");
        root_ = scratch_->path.string();
        MakeDir("Data");
        MakeDir("sub");
        MakeDir("sub/Inner");
        Write("Data/TLVN.CFG", "cfg");
        Write("Data/dorinfo1.def", "drop");
        Write("Data/noext", "");
        Write("sub/Inner/File.Txt", "x");
        Write("Both.txt", "mixed");
        Write("BOTH.TXT", "upper");
    }
    void TearDown() override { scratch_.reset(); }
    // ASSERT_EQ leaves the function with a plain return, so it can only stand in one that returns
    // void. A failure ends this helper and not the test that called it.
    static void MakeDir(const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0) << p; }
    static void Write(const std::string& p, const std::string& content) {
        testing::WriteFile(p, content);
    }
    static std::string Read(const std::string& p) { return testing::ReadFile(p); }
    // The optional lets the directory be made in SetUp and given up in TearDown, at set moments
    // and not with the fixture object itself.
    std::optional<testing::TempDir> scratch_;
    std::string root_;
};

TEST_F(DosFilesTest, ResolvesNamesAsTheBbsSpellsThem) {
    // The drive letter is dropped and each part is matched without regard to case.
    // "C:DATA\DORINFO1.DEF" has no backslash after the colon, so it stays relative and becomes
    // Data/dorinfo1.def, while "C:\" is the root. Doubled separators count as one and a closing
    // one is kept.
    const struct {
        std::string dos;
        std::string path;
    } cases[] = {
        {"data\\tlvn.cfg", "Data/TLVN.CFG"},
        {"C:DATA\\DORINFO1.DEF", "Data/dorinfo1.def"},
        {"d:data/Dorinfo1.Def", "Data/dorinfo1.def"},
        {"SUB\\inner/FILE.TXT", "sub/Inner/File.Txt"},
        {"data\\", "Data/"},
        {"DATA\\\\TLVN.CFG", "Data/TLVN.CFG"},
        {"\\", "/"},
        {"C:\\", "/"},
        {"data\\NewFile.Txt", "Data/NewFile.Txt"},  // a new file keeps the given spelling
        {"Missing\\Sub\\X.DAT", "Missing/Sub/X.DAT"},
        {"Both.txt", "Both.txt"},  // the exact spelling wins
        {"both.TXT", "BOTH.TXT"},  // else the first in sorted order
        {"C:" + Backslashed(root_) + "\\DATA\\tlvn.cfg", root_ + "/Data/TLVN.CFG"},
        {Backslashed(root_) + "\\SUB\\INNER\\", root_ + "/sub/Inner/"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveDosPath(c.dos), c.path) << c.dos;
}

TEST_F(DosFilesTest, OtherSpellingsResolveToTheFirstInSortedOrder) {
    // No spelling in capitals here: the directory itself decides.
    MakeDir("mix");
    // In byte order capitals come first, so the sequence is Mixed.txt, mIxed.txt, mixed.TXT.
    // "mixed.txt" equals none of them exactly and therefore resolves to Mixed.txt.
    Write("mix/mIxed.txt", "1");
    Write("mix/Mixed.txt", "2");
    Write("mix/mixed.TXT", "3");
    MakeDir("caps");
    Write("caps/LOWER.DAT", "1");
    Write("caps/Lower.dat", "2");
    // From the first part that does not exist, the given spelling is kept. A closing separator
    // survives even behind a file name, and ".." stays in the path and is not folded away.
    const struct {
        const char* dos;
        const char* path;
    } cases[] = {
        {"MIX\\MIXED.TXT", "mix/Mixed.txt"},
        {"mix\\mixed.txt", "mix/Mixed.txt"},
        {"Mix\\mIxed.txt", "mix/mIxed.txt"},  // the exact spelling wins
        {"CAPS\\lower.dat", "caps/LOWER.DAT"},
        {"caps\\lower.dat\\", "caps/LOWER.DAT/"},
        {"caps\\nothing.dat", "caps/nothing.dat"},
        {"nothing\\lower.dat", "nothing/lower.dat"},
        {"caps\\..\\MIX\\mixed.txt", "caps/../mix/Mixed.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveDosPath(c.dos), c.path) << c.dos;
}

TEST_F(DosFilesTest, DirectorySearchMatchesEveryKindOfEntry) {
    // "NOEXT.*" also matches a name without a dot, as in DOS. A name without wildcards must match
    // in full, so "dorinfo" finds nothing. Wildcards work only in the last part: "sub\*\file.txt"
    // fails although sub/Inner/File.Txt exists.
    const struct {
        const char* pattern;
        bool found;
    } cases[] = {
        {"data\\*.cfg", true},
        {"DATA\\tlvn.c?g", true},
        {"data\\*.xyz", false},
        {"data\\dorinfo?.def", true},
        {"data\\dorinfo", false},
        {"data\\TLVN.*", true},
        {"data\\NOEXT.*", true},
        {"data\\NOEXT", true},
        {"data\\*.*", true},
        {"su*", true},
        {"SUB\\INNER", true},
        {"sub\\*\\file.txt", false},
        {"nothere\\*.*", false},
        {"C:DATA", true},
        {"*", true},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(DosFileExists(c.pattern), c.found) << c.pattern;
}

TEST_F(DosFilesTest, FindFirstFileSkipsDirectories) {
    MakeDir("onlydirs");
    // AAA sorts before zzz.dat and also matches *.*, so it would be the answer if directories
    // counted.
    MakeDir("onlydirs/AAA");
    Write("onlydirs/zzz.dat", "z");
    EXPECT_EQ(DosFindFirstFile("ONLYDIRS\\*.*"), std::optional<std::string>("onlydirs/zzz.dat"));
    // Here the search differs from DosFileExists, which accepts a directory as a match.
    EXPECT_EQ(DosFindFirstFile("onlydirs\\aaa"), std::nullopt);
    EXPECT_EQ(DosFindFirstFile("data\\tlvn.cfg"), std::optional<std::string>("Data/TLVN.CFG"));
    EXPECT_EQ(DosFindFirstFile("data\\*.none"), std::nullopt);
}

TEST_F(DosFilesTest, ChangeDirectoryAndBack) {
    const std::optional<std::string> here = DosCurrentDir();
    ASSERT_TRUE(here.has_value());
    EXPECT_TRUE(DosChangeDir("SUB\\INNER\\"));
    const std::optional<std::string> inner = DosCurrentDir();
    ASSERT_TRUE(inner.has_value());
    // "/sub/Inner" has 10 characters. Only the end is compared, because the part before it depends
    // on where the scratch directory lies.
    EXPECT_EQ(inner->substr(inner->size() - 10), "/sub/Inner");
    EXPECT_TRUE(DosChangeDir(""));  // an empty name changes nothing
    EXPECT_EQ(DosCurrentDir(), inner);
    EXPECT_FALSE(DosChangeDir("NoSuchDir"));
    // The name returned by DosCurrentDir uses forward slashes and must be accepted again as it is.
    EXPECT_TRUE(DosChangeDir(*here));
    EXPECT_EQ(DosCurrentDir(), here);
}

// The function returns a value, so ASSERT_TRUE cannot be used in it. A failed open is reported by
// EXPECT_TRUE and the early return then keeps the empty optional from being used.
std::vector<Text> ReadAll(const std::string& path, bool ctrlZ, std::size_t maxLine) {
    std::optional<TextReader> r = TextReader::Open(path, ctrlZ);
    EXPECT_TRUE(r.has_value()) << path;
    std::vector<Text> lines;
    if (!r) return lines;
    Text line;
    while (r->ReadLine(line, maxLine)) lines.push_back(line);
    // Once ReadLine has refused a line, AtEof has to agree with it.
    EXPECT_TRUE(r->AtEof());
    return lines;
}

TEST_F(DosFilesTest, TextReaderLineEnds) {
    using V = std::vector<Text>;
    const std::string longLine(5000, 'a');
    // 4095 characters and the CR make exactly 4096 bytes. The reader cannot yet know whether the
    // CR belongs to a line end and has to look into the next buffer. This case has a limit of 5000
    // so that the line is not cut.
    const std::string edge(4095, 'e');  // the CR ends the first buffer, its LF begins the next
    const struct {
        const char* name;
        std::string content;
        bool ctrlZ;
        std::size_t maxLine;
        V lines;
    } cases[] = {
        {"CR LF and bare LF", "one\r\ntwo\nthree", false, 255, {"one", "two", "three"}},
        {"lone CR stays", "a\rb\r\n", false, 255, {"a\rb"}},
        {"CR at the end stays", "x\r", false, 255, {"x\r"}},
        {"empty lines", "\r\n\n", false, 255, {"", ""}},
        {"empty file", "", false, 255, {}},
        {"overlong lines cut", "abcdefgh\nxy\n", false, 3, {"abc", "xy"}},
        {"cut before the CR LF", "abcdef\r\nz", false, 5, {"abcde", "z"}},
        {"long line over buffers", longLine + "\r\nb", false, 255, {longLine.substr(0, 255), "b"}},
        {"CR LF across buffers", edge + "\r\nend", false, 5000, {edge, "end"}},
        {"Ctrl-Z ends the file", "one\r\ntw\x1Ao\r\nthree", true, 255, {"one", "tw"}},
        {"Ctrl-Z first", "\x1A\r\nmore", true, 255, {}},
        {"Ctrl-Z after a line end", "one\r\n\x1A", true, 255, {"one"}},
        {"Ctrl-Z as a character",
         "one\r\ntw\x1Ao\r\nthree",
         false,
         255,
         {"one", "tw\x1Ao", "three"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("text.dat", c.content);
        // The file is written as text.dat and opened as TEXT.DAT, so the reader's name resolution
        // is used in each case as well.
        EXPECT_EQ(ReadAll("TEXT.DAT", c.ctrlZ, c.maxLine), c.lines);
    }
}

// The line rules one byte at a time, as the reader must apply them
// whatever its buffer boundaries: LF or CR LF ends a line, another CR stays,
// a line is cut to maxLine, Ctrl-Z ends the file when asked.
std::vector<Text> LinesByTheRules(const std::string& data, bool ctrlZ, std::size_t maxLine) {
    std::vector<Text> lines;
    Text line;
    // Tells a line that has begun from no line at all. After "x\n" it is false, so no empty line
    // is added at the end, and a Ctrl-Z right after a line end adds none either.
    bool any = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (ctrlZ && c == '\x1A') break;
        any = true;
        // A CR needs its LF directly behind it. The test of i + 1 comes first, so a CR as the last
        // byte is an ordinary character.
        if (c == '\n' || (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n')) {
            if (c == '\r') ++i;
            lines.push_back(line);
            line.clear();
            any = false;
            continue;
        }
        // Characters beyond the limit are dropped but the scan goes on to the line end, so
        // "abcdefgh\n" with a limit of 3 gives "abc" and the rest does not become a second line.
        if (line.size() < maxLine) line += c;
    }
    // A last line without a line end still counts, also when a Ctrl-Z cut it short.
    if (any) lines.push_back(line);
    return lines;
}

TEST_F(DosFilesTest, TextReaderAppliesTheLineRulesAcrossBufferBoundaries) {
    // Mostly ordinary bytes with line ends, lone CRs and Ctrl-Zs strewn in,
    // so that every kind of byte falls on and next to the 4 KiB boundaries.
    unsigned seed = 12345;
    // A small generator with a fixed seed makes the same data in every run, so a failure can be
    // repeated. Unsigned overflow wraps by definition, and the result lies between 0 and 32767.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 12; ++round) {
        std::string data;
        // Sizes run from 3000 to 16999 bytes, from less than one 4096-byte buffer to more than
        // four.
        const std::size_t size = 3000 + next() % 14000;
        while (data.size() < size) {
            const unsigned r = next() % 100;
            if (r < 4) {
                data += "\r\n";
            } else if (r < 6) {
                data += '\n';
            } else if (r < 8) {
                // If an LF happens to be added next, the two form a CR LF. That does no harm,
                // since both sides judge the finished data and not how it was made.
                data += '\r';
            } else if (r < 9 && round % 3 == 0) {
                data += '\x1A';
            } else if (r < 10) {
                // In the rounds that add no Ctrl-Z, an r of 8 ends up here as well. The run can be
                // empty or up to 399 characters long, enough to pass the limit of 80.
                data.append(next() % 400, 'L');  // a long line now and then
            } else {
                // Gives 0x20 to 0xFF, so line ends and Ctrl-Z come only from the branches above,
                // and bytes over 0x7F are covered too.
                data += static_cast<char>(0x20 + next() % 0xE0);
            }
        }
        // Every round's data is read with and without Ctrl-Z and with three limits. A limit of 1
        // cuts almost every line, so nearly all bytes take the path that drops characters.
        for (const bool ctrlZ : {false, true})
            for (const std::size_t maxLine : {std::size_t{1}, std::size_t{80}, kMaxText}) {
                SCOPED_TRACE("round " + std::to_string(round) + (ctrlZ ? " ctrl-z" : "") + " max " +
                             std::to_string(maxLine));
                Write("rules.dat", data);
                EXPECT_EQ(ReadAll("RULES.DAT", ctrlZ, maxLine),
                          LinesByTheRules(data, ctrlZ, maxLine));
            }
    }
}

TEST_F(DosFilesTest, TextReaderAtEofBeforeTheCtrlZ) {
    Write("z.txt", "a\r\n\x1Arest");
    std::optional<TextReader> r = TextReader::Open("Z.TXT", true);
    ASSERT_TRUE(r.has_value());
    Text line;
    EXPECT_FALSE(r->AtEof());
    EXPECT_TRUE(r->ReadLine(line));
    EXPECT_EQ(line, "a");
    // The next byte is the Ctrl-Z, and AtEof must see it before another ReadLine is tried.
    // Otherwise a loop that asks AtEof first would read one line too many.
    EXPECT_TRUE(r->AtEof());
    EXPECT_FALSE(r->ReadLine(line));
    // A refused read empties the line, so the caller does not find the old "a" in it.
    EXPECT_EQ(line, "");
}

TEST_F(DosFilesTest, TextReaderOpenFailures) {
    // errno is cleared first, so that ENOENT can only come from the open below.
    errno = 0;
    EXPECT_FALSE(TextReader::Open("NOFILE.TXT").has_value());
    EXPECT_EQ(errno, ENOENT);
    // The name resolves to the directory Data. It exists, but neither the reader nor ReadWholeFile
    // may treat it as a file.
    EXPECT_FALSE(TextReader::Open("data").has_value());
    EXPECT_FALSE(ReadWholeFile("data").has_value());
    EXPECT_FALSE(ReadWholeFile("nofile").has_value());
}

TEST_F(DosFilesTest, ReadErrorIsRunTimeError100) {
    // Reading the start of the process's own memory file fails with EIO.
    std::optional<TextReader> r = TextReader::Open("/proc/self/mem");
    ASSERT_TRUE(r.has_value());
    Text line;
    try {
        // The open succeeds, so the error first shows up here. It has to arrive as an exception,
        // because a plain false would look like the end of the file.
        r->ReadLine(line);
        FAIL() << "no run-time error";
    } catch (const RunErrorRequest& e) {
        EXPECT_EQ(e.number, rterr::kDiskRead);
    }
}

TEST_F(DosFilesTest, ReadWholeFileKeepsEveryByte) {
    // The length is given because the literal contains a NUL, at which the string would otherwise
    // end after four bytes.
    const std::string bytes("a\r\n\x1A\0z", 6);
    Write("Data/raw.bin", bytes);
    EXPECT_EQ(ReadWholeFile("DATA\\RAW.BIN"), std::optional<std::string>(bytes));
}

TEST_F(DosFilesTest, ReplaceKeepsPermissionsAndLeavesNoTemporaryFile) {
    // 0640 differs from the mode a new file usually gets, so the check below shows that the old
    // permissions were carried over.
    ASSERT_EQ(chmod("Data/TLVN.CFG", 0640), 0);
    const std::vector<std::string> before = Entries("Data");
    EXPECT_TRUE(ReplaceFileAtomically("data\\tlvn.cfg", "new\r\ncontent\r\n"));
    EXPECT_EQ(Read("Data/TLVN.CFG"), "new\r\ncontent\r\n");
    struct stat st {};
    ASSERT_EQ(stat("Data/TLVN.CFG", &st), 0);
    // The mask removes the file type bits, which st_mode holds next to the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries("Data"), before);

    // A new file takes the name as given.
    EXPECT_TRUE(ReplaceFileAtomically("data\\TLVN.TRN", "1"));
    EXPECT_EQ(Read("Data/TLVN.TRN"), "1");
    EXPECT_EQ(Entries("Data").size(), before.size() + 1);
}

TEST_F(DosFilesTest, ReplaceThroughASymbolicLinkKeepsTheLink) {
    ASSERT_EQ(symlink("Data/dorinfo1.def", "LINK.DEF"), 0);
    EXPECT_TRUE(ReplaceFileAtomically("link.def", "replaced"));
    struct stat st {};
    // lstat looks at the link itself. With stat the test would see the target and could not notice
    // that the link had been replaced by an ordinary file.
    ASSERT_EQ(lstat("LINK.DEF", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Read("Data/dorinfo1.def"), "replaced");
}

TEST_F(DosFilesTest, ReplaceFailureReportsErrno) {
    errno = 0;
    EXPECT_FALSE(ReplaceFileAtomically("nodir\\file.dat", "x"));
    EXPECT_EQ(errno, ENOENT);
    // Cleared again, so the second failure cannot pass on the ENOENT left by the first.
    errno = 0;
    EXPECT_FALSE(AppendToFile("nodir\\file.dat", "x"));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(DosFilesTest, ReadOnlyFileIsNotReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    // Renaming a new file over an old one needs write permission on the directory only, so the
    // refusal has to come from the permissions of the file itself.
    ASSERT_EQ(chmod("Data/TLVN.CFG", 0444), 0);
    errno = 0;
    EXPECT_FALSE(ReplaceFileAtomically("DATA\\TLVN.CFG", "x"));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(Read("Data/TLVN.CFG"), "cfg");
    ASSERT_EQ(chmod("Data/TLVN.CFG", 0644), 0);
}

TEST_F(DosFilesTest, AppendCreatesThenAppends) {
    EXPECT_TRUE(AppendToFile("TLVN_ERR.LOG", "first\r\n"));
    // The second spelling must find the file made by the first. If it did not, there would be two
    // logs and six entries.
    EXPECT_TRUE(AppendToFile("tlvn_err.log", "second\r\n"));
    EXPECT_EQ(Read("TLVN_ERR.LOG"), "first\r\nsecond\r\n");
    EXPECT_EQ(Entries(".").size(), 5u);  // Data, sub, Both.txt, BOTH.TXT and the log
}

TEST(DosLines, JoinedWithCrLf) {
    // Each line gets its CR LF, the last one included, and an empty list gives an empty text and
    // not a single line end.
    EXPECT_EQ(JoinDosLines({}), "");
    EXPECT_EQ(JoinDosLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

// Appending to a DOS text file: a Ctrl-Z that ends the file is where the
// file ends for a DOS reader, so the new text takes its place.
TEST_F(DosFilesTest, AppendTakesThePlaceOfAClosingCtrlZ) {
    // Only a Ctrl-Z that is the very last byte gives way, and only one of them: "A\r\n" with two
    // behind it keeps the first and gets the new text in place of the second. Literals are split
    // before "B" because it would be taken as a further hex digit.
    struct Case {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"no file", "", "NEW\r\n"},
        {"plain lines", "A\r\n", "A\r\nNEW\r\n"},
        {"closing Ctrl-Z", "A\r\n\x1A", "A\r\nNEW\r\n"},
        {"only a Ctrl-Z", "\x1A", "NEW\r\n"},
        {"Ctrl-Z inside, not at the end",
         "A\x1A"
         "B\r\n",
         "A\x1A"
         "B\r\nNEW\r\n"},
        {"two Ctrl-Z at the end: the last one goes", "A\r\n\x1A\x1A", "A\r\n\x1ANEW\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink("log.txt");
        // The file of the previous case has just been removed, so skipping the write here really
        // leaves no file, and AppendToFile has to create it.
        if (std::string(c.what) != "no file") Write("log.txt", c.before);
        ASSERT_TRUE(AppendToFile("log.txt", "NEW\r\n"));
        EXPECT_EQ(Read("log.txt"), c.after);
    }
}

}  // namespace
}  // namespace tv
