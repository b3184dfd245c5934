#pragma once

// The large testing both protocol benchmarks measure: ten tests of 100 questions (three setting blocks
// each) and a results log of 10,000 examinees (about 10.5 MB, 110,000 lines), written once into a
// temporary directory as `exam.tss`, `exam.log` and `test1.tst` to `test10.tst`.

#include "cipher.h"
#include "cp1251.h"
#include "storedpath.h"
#include "textreader.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

struct LargeTesting {
    static constexpr int Tests = 10;
    static constexpr int QuestionsPerTest = 100;
    static constexpr int Examinees = 10000;

    QTemporaryDir dir;
    CipherKey key = CipherKey::BuiltIn();
    std::string base;                    // the stored path of the testing, without extension
    std::vector<std::string> inputPaths; // the test files, the testing file and the results log
    std::string reportPath;
    uint32_t seed = 2024;

    /// The files go into the subdirectory of the temporary directory when one is named.
    explicit LargeTesting(const QString& subdirectory = {}) {
        QString files = dir.path();
        if (!subdirectory.isEmpty()) {
            QDir(files).mkdir(subdirectory);
            files = QDir(files).filePath(subdirectory);
        }
        const std::string root = NativeToStored(files.toStdString());
        base = root + "\\exam";
        reportPath = root + "\\exam.html";
        std::string testing;
        for (int t = 1; t <= Tests; ++t) {
            const std::string name = "test" + std::to_string(t) + ".tst";
            testing += std::to_string(1 + t % 3) + ' ' + name + "\r\n";
            inputPaths.push_back(root + '\\' + name);
            WriteFileBytes(inputPaths.back(), TestFile(t));
        }
        inputPaths.push_back(base + ".tss");
        WriteFileBytes(inputPaths.back(), testing);
        inputPaths.push_back(base + ".log");
        WriteFileBytes(inputPaths.back(), ResultsLog());
    }

    uint32_t Next() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }

    std::string TestFile(int t) {
        std::vector<std::string> lines = {"PROGRAMVERSION=1.8",
                                          "TESTTHEME=" + ToCp1251("Тест & проверка ") + std::to_string(t),
                                          "SCOUNT=3", "SDEFAULT=1"};
        for (int b = 1; b <= 3; ++b) {
            lines.insert(lines.end(), {"[Setting]", "NAME=" + ToCp1251("Вариант <") + std::to_string(b) + ">",
                                       "EACHTYPE=1,2,3,4,5", "BALL=5", "SIST=40,60,75,90", "TIMETYPE=1",
                                       "TIMENUM=60", "SHOWQRESULTS=1"});
        }
        lines.insert(lines.end(),
                     {"PASSCHANGE=change", "PASSQUIT=quit", "QUESTIONS=" + std::to_string(QuestionsPerTest)});
        for (int q = 1; q <= QuestionsPerTest; ++q) {
            lines.insert(lines.end(), {"[Question]", "DIFFICULTY=" + std::to_string(q % 5), "N=1",
                                       "T=" + ToCp1251("Назовите столицу страны номер ") + std::to_string(q),
                                       "PICTURE=0", "NAME=", "KIND=1", "A=" + ToCp1251("Москва")});
        }
        for (std::string& line : lines)
            line = EncodeCryptedLine(line, key);
        return JoinCrLfLines(lines.data(), lines.size());
    }

    std::string ResultsLog() {
        static const char* const surnames[] = {"Иванов",    "Петрова", "Сидоров",   "Smith",   "Ёлкин",
                                               "Кузнецова", "Попов",   "Васильева", "Соколов", "Михайлова"};
        std::string log;
        for (int e = 0; e < Examinees; ++e) {
            log += ToCp1251(surnames[Next() % 10]) + ' ' + std::to_string(Next() % 100000) + "\r\n";
            for (int t = 1; t <= Tests; ++t) {
                for (int q = 1; q <= QuestionsPerTest; ++q)
                    log += Next() % 3 == 0 ? '-' : '+';
                log += "\r\n";
            }
        }
        return log;
    }
};

/// Reads the bytes of every file, as a load must at least: the plain read the benchmarks compare with.
/// False when a file cannot be read.
inline bool ReadEveryFile(const std::vector<std::string>& paths, std::size_t& total) {
    total = 0;
    std::string bytes;
    for (const std::string& path : paths) {
        if (!ReadFileBytes(path, bytes))
            return false;
        total += bytes.size();
    }
    return true;
}
