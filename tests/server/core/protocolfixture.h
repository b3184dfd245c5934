#pragma once

#include "testfilewriter.h"

#include <QDir>
#include <QTemporaryDir>

#include <string>
#include <vector>

// A testing on disk for the protocol, the report and the report command: test files enciphered with
// the fixture key, a testing file and a results log, all under a temporary directory.

struct SettingSpec {
    std::string name;
    std::string eachType = "1,2,3,4,5";
    std::string ball = "5";
    std::string sist = "40,60,75,90";
};

/// The plain lines of a test file with these setting blocks and one typed question per difficulty.
inline std::vector<std::string> TestFileLines(const std::string& theme,
                                              const std::vector<SettingSpec>& blocks,
                                              const std::vector<int>& difficulties) {
    std::vector<std::string> lines = {"PROGRAMVERSION=1.8", "TESTTHEME=" + theme,
                                      "SCOUNT=" + std::to_string(blocks.size()), "SDEFAULT=1"};
    for (const SettingSpec& block : blocks) {
        lines.insert(lines.end(),
                     {"[Настройка]", "NAME=" + block.name, "EACHTYPE=" + block.eachType, "BALL=" + block.ball,
                      "SIST=" + block.sist, "TIMETYPE=0", "TIMENUM=0", "SHOWQRESULTS=0"});
    }
    lines.insert(lines.end(),
                 {"PASSCHANGE=", "PASSQUIT=", "QUESTIONS=" + std::to_string(difficulties.size())});
    for (int difficulty : difficulties) {
        lines.insert(lines.end(), {"[Вопрос]", "DIFFICULTY=" + std::to_string(difficulty), "N=1",
                                   "T=Столица Франции", "PICTURE=0", "NAME=", "KIND=1", "A=Париж"});
    }
    return lines;
}

/// n questions of difficulty 0.
inline std::vector<int> Easy(int n) {
    return std::vector<int>(static_cast<std::size_t>(n), 0);
}

class TestingOnDisk {
  public:
    TestingOnDisk() { QDir(dir.path()).mkdir("Work"); }

    /// Work\<name>, a test file of the fixture key.
    void AddTest(const std::string& name, const std::string& theme, const std::vector<SettingSpec>& blocks,
                 const std::vector<int>& difficulties) {
        WriteTestFile(dir, "Work/" + name, TestFileLines(theme, blocks, difficulties));
    }

    /// A file under the directory, its UTF-8 content stored as Windows-1251.
    void Write(const std::string& relative, const std::string& utf8Content) const {
        WriteFileBytes(Path(relative), ToCp1251(Utf8Text::FromUtf8(utf8Content)));
    }

    /// The stored path of a file or directory under the temporary directory.
    std::string Path(const std::string& relative) const {
        return NativeToStored(dir.filePath(QString::fromUtf8(relative.c_str())).toStdString());
    }

    /// The stored base path of a testing of Work, without extension.
    std::string Base(const std::string& testing) const { return Path("Work/" + testing); }

    QTemporaryDir dir;
};

/// The bytes of a file of the tests' data directory.
inline std::string ReadTestData(const std::string& name) {
    std::string bytes;
    ReadFileBytes(NativeToStored(std::string(TS_TEST_DATA_DIR) + "/" + name), bytes);
    return bytes;
}

/// Work\exam of two tests, the first graded with its second setting block, and three examinees whose
/// names and the theme need escaping, one name holding placeholders of the report's row template;
/// lines of 1, 23 and 24 marks. Its descending report with extra information is the golden file
/// report_two_tests.html.
inline void WriteTwoTestTesting(TestingOnDisk& disk) {
    disk.AddTest("alg.tst", "Алгебра & \"начала\" <анализа>",
                 {{"Обычная"}, {"Строгая <2>", "1,1,1,1,1", "5", "40,60,75,90"}}, {0});
    disk.AddTest("geo.tst", "География", {{"Зачёт", "1,1,1,1,1", "2", "50"}}, Easy(24));
    disk.Write("Work/exam.tss", "2 alg.tst\r\n1 geo.tst\r\n");
    disk.Write("Work/exam.log", "Иванов\r\n+\r\n+\r\n"
                                "Петров <%s%p>\r\n-\r\n++--++--++--++--++--++-+\r\n"
                                "Smith & Co\r\n+\r\n+-+-+-+-+-+-+-+-+-+-+-+\r\n");
}
