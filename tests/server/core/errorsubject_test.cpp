// Every error of a file the core reads or writes names that file, so the examiner knows which one to
// mend, also when a testing's test or results log is at fault and not the testing file itself.

#include "protocolfixture.h"

#include "apperror.h"
#include "protocol.h"
#include "serverconfig.h"
#include "testfile.h"
#include "testingfile.h"
#include "teststore.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One row of the table below: the steps that must fail, the file under the temporary disk whose
// name the error must carry, and the text the error must keep; run gets a fresh TestingOnDisk for
// each case.
struct ErrorCase {
    const char* title;
    std::function<void(TestingOnDisk& disk)> run; // writes what it needs, then reads or writes
    const char* file;                             // the file the error is about, under the disk
    const char* text;                             // the error's own text; null: the platform's
};

const std::vector<std::string> GoodTest = TestFileLines("Тема", {{"Обычная"}}, Easy(2));

// Copies GoodTest and swaps the single line at index at; at is not checked against the size, so it
// must be below it.
std::vector<std::string> WithLine(std::size_t at, const std::string& line) {
    std::vector<std::string> lines = GoodTest;
    lines[at] = line;
    return lines;
}

void LoadTestFile(TestingOnDisk& disk, const std::string& relative) {
    // The store is a fresh one and is dropped on return: the cases only care whether LoadTest
    // throws and which file the error names.
    auto store = std::make_unique<TestStore>();
    LoadTest(*store, 1, disk.Path(relative), TestReadContext{FixtureKey(), nullptr, {}, nullptr});
}

// Work\exam: one test t.tst of the given lines, the results log given.
void LoadProtocolOf(TestingOnDisk& disk, const std::vector<std::string>& test, const std::string& testing,
                    const std::string& log) {
    // All three files are written before LoadProtocol, which reads the testing, its test and the
    // log found under the base name.
    WriteTestFile(disk.dir, "Work/t.tst", test);
    disk.Write("Work/exam.tss", testing);
    disk.Write("Work/exam.log", log);
    Protocol protocol(FixtureKey());
    protocol.LoadProtocol(disk.Base("exam"));
}

// Eleven entries, each of block 1 and the same test; the case using it expects a range error that
// names exam.tss, not t.tst.
std::string ElevenTests() {
    std::string testing;
    for (int i = 0; i < 11; ++i)
        testing += "1 t.tst\r\n";
    return testing;
}

const ErrorCase Cases[] = {
    {"a missing test", [](TestingOnDisk& disk) { LoadTestFile(disk, "Work/none.tst"); }, "Work/none.tst",
     "File not found"},
    {"a test whose header has a wrong key",
     [](TestingOnDisk& disk) {
         WriteTestFile(disk.dir, "Work/t.tst", WithLine(1, "THEME=Тема"));
         LoadTestFile(disk, "Work/t.tst");
     },
     "Work/t.tst", "Ошибка в файле"},
    {"a test whose count is no number",
     [](TestingOnDisk& disk) {
         WriteTestFile(disk.dir, "Work/t.tst", WithLine(2, "SCOUNT=один"));
         LoadTestFile(disk, "Work/t.tst");
     },
     "Work/t.tst", "'один' is not a valid integer value"},
    {"the theme of a missing test",
     [](TestingOnDisk& disk) { ReadTestTheme(disk.Path("Work/none.tst"), FixtureKey()); }, "Work/none.tst",
     "File not found"},
    {"the default block of a test that is no number",
     [](TestingOnDisk& disk) {
         WriteTestFile(disk.dir, "Work/t.tst", WithLine(3, "SDEFAULT=x"));
         bool headerError = false;
         // headerError is passed by reference; the case only needs the throw, not the flag's
         // value.
         ReadDefaultSetting(disk.Path("Work/t.tst"), FixtureKey(), headerError);
     },
     "Work/t.tst", "'x' is not a valid integer value"},
    {"the header of a test that is no number",
     [](TestingOnDisk& disk) {
         WriteTestFile(disk.dir, "Work/t.tst", WithLine(2, "SCOUNT=x"));
         ReadTestHeaderOf(disk.Path("Work/t.tst"), FixtureKey());
     },
     "Work/t.tst", "'x' is not a valid integer value"},
    {"a testing file whose block is no number",
     [](TestingOnDisk& disk) {
         disk.Write("Work/exam.tss", "x t.tst\r\n");
         ReadTestingFile(disk.Path("Work/exam.tss"), [](int32_t, const std::string&) {});
     },
     "Work/exam.tss", "Invalid numeric input"},
    {"the protocol of a testing whose test has a wrong header",
     [](TestingOnDisk& disk) { LoadProtocolOf(disk, WithLine(0, "VERSION=1.8"), "1 t.tst\r\n", ""); },
     "Work/t.tst", "Ошибка в файле"},
    {"the protocol of a testing of eleven tests",
     [](TestingOnDisk& disk) { LoadProtocolOf(disk, GoodTest, ElevenTests(), ""); }, "Work/exam.tss",
     "Range check error"},
    {"the protocol of a log with more marks than questions",
     [](TestingOnDisk& disk) { LoadProtocolOf(disk, GoodTest, "1 t.tst\r\n", "Иванов\r\n+++\r\n"); },
     "Work/exam.log", nullptr},
    {"a missing server.ini",
     [](TestingOnDisk& disk) {
         // Nothing is written to the disk first, so server.ini is missing.
         ServerConfig config;
         ReadServerIni(disk.Path("server.ini"), config);
     },
     "server.ini", "File not found"},
    {"a server.ini with a short cipher key",
     [](TestingOnDisk& disk) {
         // The text of this error is left unchecked (null); only the file it names is compared.
         disk.Write("server.ini", "CIPHERKEY=00\r\n");
         ServerConfig config;
         ReadServerIni(disk.Path("server.ini"), config);
     },
     "server.ini", nullptr},
    {"a file written into a missing folder",
     [](TestingOnDisk& disk) { WriteFileBytes(disk.Path("Nowhere/exam.tss"), "1 t.tst\r\n"); },
     "Nowhere/exam.tss", nullptr},
    {"a file written in pieces into a missing folder",
     [](TestingOnDisk& disk) { FileInPieces file(disk.Path("Nowhere/report.html")); }, "Nowhere/report.html",
     nullptr},
};

TEST(ErrorSubject, EveryFileErrorNamesItsFileAndKeepsItsText) {
    for (const ErrorCase& c : Cases) {
        SCOPED_TRACE(c.title);
        // A new disk per case keeps the files of one case from reaching the next.
        TestingOnDisk disk;
        try {
            c.run(disk);
            // Reached only if run returns; an exception of a type other than AppError is not
            // caught here and ends the test as a failure that gtest reports.
            ADD_FAILURE() << "no error";
        } catch (const AppError& error) {
            // A null text leaves the platform's own message unchecked.
            if (c.text) {
                EXPECT_EQ(error.Text(), Utf8Text(c.text));
            }
            // The expected subject is built from the same absolute path the case used, through
            // DisplayPath and FileSubject, so both sides are formatted alike.
            EXPECT_EQ(error.Subject(), FileSubject(DisplayPath(disk.Path(c.file))));
            // The text stays whole on the first line of what the user reads; the file follows.
            EXPECT_EQ(error.Message(), error.Text() + "\n" + error.Subject());
        }
    }
}

TEST(ErrorSubject, HandlersShowTheNameOfAnyErrorAndThePlainTextOfOthers) {
    // With a subject, the handler gives the error text, a newline, then the subject as FileSubject
    // renders it, which starts with "Файл: ".
    EXPECT_EQ(ErrorMessage(AppError("Ошибка в файле", FileSubject("C:\\Work\\a.tst"))),
              Utf8Text("Ошибка в файле\nФайл: C:\\Work\\a.tst"));
    // Without a subject, and for a standard exception, only the plain text is shown.
    EXPECT_EQ(ErrorMessage(AppError("Range check error")), Utf8Text("Range check error"));
    EXPECT_EQ(ErrorMessage(std::runtime_error("bad_alloc")), Utf8Text("bad_alloc"));
    // A test read inside a testing keeps the name of the test, not the testing's around it.
    try {
        // The inner AboutFile sees the error first; the outer one must leave the subject the inner
        // one set.
        AboutFile("exam.tss", [] { AboutFile("a.tst", [] { throw AppError("Ошибка в файле"); }); });
        ADD_FAILURE() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(error.Subject(), FileSubject("a.tst"));
    }
}

} // namespace
