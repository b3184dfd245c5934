#pragma once

// What a run finds on the disk, for the net tests and the live view's benchmark: it needs no test
// framework.

#include "cp1251.h"
#include "settingline.h"
#include "storedpath.h"
#include "testfilewriter.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

/// A workspace as the server finds it in its current directory: server.ini, Work\ and Tests\ with
/// two tests and their pictures. Tests with files of their own add them.
class Workspace {
  public:
    Workspace() {
        QDir(m_dir.path()).mkpath(QStringLiteral("Work"));
        QDir(m_dir.path()).mkpath(QStringLiteral("Tests"));
        WriteServerIni("PORTS=0,0");
        WriteFile("Tests/map.gif", MapPicture());
        WriteFile("Tests/sq.gif", SquarePicture());
        m_algebra = WriteTestFile(m_dir, "Tests/algebra.tst", AlgebraLines());
        m_geometry = WriteTestFile(m_dir, "Tests/geometry.tst", GeometryLines());
        WriteFile("Work/two.tss", "1 ..\\Tests\\algebra.tst\r\n1 ..\\Tests\\geometry.tst\r\n");
    }

    // "Алгебра": two typed questions of weights 1 and 2, the first with a picture.
    static std::vector<std::string> AlgebraLines() {
        return Header("Алгебра", 2,
                      {"DIFFICULTY=0", "LINES=1", "T=Столица России?", "P=1", "F=map.gif", "K=1", "A=Москва",
                       "[q]", "DIFFICULTY=1", "LINES=1", "T=2+2", "P=0", "F=", "K=1", "A=4"});
    }

    // "Геометрия": one choice question of weight 3 whose first answer is a picture.
    static std::vector<std::string> GeometryLines() {
        return Header("Геометрия", 1,
                      {"DIFFICULTY=2", "LINES=1", "T=Квадрат", "P=0", "F=", "K=0", "N=2", "A=1sq.gif",
                       "A=0круг", "C=1", "C=0"});
    }

    // One setting block: weights 1..5, five grades from 40/60/75/90 %, 10 minutes for the test.
    // blocks equal setting blocks, the default one given.
    static std::vector<std::string> Header(const std::string& theme, int questions,
                                           const std::vector<std::string>& questionLines, int blocks = 1,
                                           int defaultBlock = 1) {
        std::vector<std::string> lines = {"PROGRAMVERSION=1", "TESTTHEME=" + theme,
                                          "SCOUNT=" + std::to_string(blocks),
                                          "SDEFAULT=" + std::to_string(defaultBlock)};
        for (int b = 0; b < blocks; ++b) {
            lines.insert(lines.end(), {"[s]", "NAME=Обычная", "EACHTYPE=1,2,3,4,5", "BALL=5",
                                       "SIST=40,60,75,90", "TIMETYPE=1", "TIMENUM=10", "SHOWQRESULTS=0"});
        }
        lines.insert(lines.end(),
                     {"PASSCHANGE=a", "PASSQUIT=b", "QUESTIONS=" + std::to_string(questions), "[q]"});
        lines.insert(lines.end(), questionLines.begin(), questionLines.end());
        return lines;
    }

    // A test of the given count of choice questions "Вопрос 1", "Вопрос 2", ..., each answered right by
    // its first answer ("10").
    static std::vector<std::string> ChoiceLines(const std::string& theme, int questions) {
        std::vector<std::string> lines;
        for (int q = 1; q <= questions; ++q) {
            lines.insert(lines.end(),
                         {"DIFFICULTY=" + std::to_string(q % 5), "LINES=1", "T=Вопрос " + std::to_string(q),
                          "P=0", "F=", "K=0", "N=2", "A=0да", "A=0нет", "C=1", "C=0"});
            if (q < questions)
                lines.push_back("[q]");
        }
        return Header(theme, questions, lines);
    }

    static std::string MapPicture() {
        std::string bytes = "GIF89a";
        for (int i = 0; i < 3000; ++i)
            bytes += static_cast<char>(i * 7);
        return bytes;
    }
    static std::string SquarePicture() { return std::string("GIF89a\r\n\0square", 16); }

    void WriteServerIni(const std::string& extraLines) {
        std::string key;
        for (std::size_t i = 0; i < 128; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", FixtureKey()[i]);
            key += hex;
        }
        // DISCOVERY=0: the network around the test hears nothing of its runs.
        WriteFile("server.ini",
                  "WORKDIR=Work\r\nDISCOVERY=0\r\nCIPHERKEY=" + key + "\r\n" + extraLines + "\r\n");
    }

    void WriteFile(const std::string& name, const std::string& bytes) const {
        WriteFileBytes(NativeToStored(Native(name)), bytes);
    }

    std::string ReadFile(const std::string& name) const {
        std::string bytes;
        ReadFileBytes(NativeToStored(Native(name)), bytes);
        return bytes;
    }

    std::string Native(const std::string& name) const {
        return m_dir.filePath(QString::fromStdString(name)).toStdString();
    }
    QString Path() const { return m_dir.path(); }
    const QTemporaryDir& Dir() const { return m_dir; }

    /// The test paths as a run reads them from the testing file: through Work\..
    std::string AlgebraRunPath() const { return RunPath("algebra.tst"); }
    std::string GeometryRunPath() const { return RunPath("geometry.tst"); }
    /// The directory part the questions of both tests name their pictures with.
    std::string RunTestDir() const { return DirOfPath(AlgebraRunPath()); }

  private:
    std::string RunPath(const std::string& test) const {
        return NativeToStored(Native("Work")) + "\\..\\Tests\\" + test;
    }

    QTemporaryDir m_dir;
    std::string m_algebra;
    std::string m_geometry;
};

/// Text in UTF-8 as it goes over the wire.
inline std::string W(const std::string& utf8) {
    return ToCp1251(Utf8Text::FromUtf8(utf8));
}
