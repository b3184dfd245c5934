// Loading a full testing (ten tests of 500 questions, 23 picture references per question) against
// merely reading the bytes of the same files.

#include "cipher.h"
#include "cp1251.h"
#include "picturelibrary.h"
#include "storedpath.h"
#include "testfile.h"
#include "textreader.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Tests = 10;
constexpr int QuestionsPerTest = 500;
constexpr int ItemsPerColumn = 11;
// Pictures are chosen at random from this many files, so most files are referenced many times
// over.
constexpr int DistinctPictures = 3000;

// The files of one full testing, written once into a temporary directory.
struct FullTesting {
    // The files last as long as the static FullTesting and are removed with the directory when it
    // is destroyed.
    QTemporaryDir dir;
    // The same key encodes every line here and is handed to LoadTest through the read context, so
    // the loader can decode what was written.
    CipherKey key = CipherKey::BuiltIn();
    std::vector<std::string> testPaths;
    std::vector<std::string> picturePaths;
    // A fixed seed makes every run write the same picture sizes and the same references.
    uint32_t seed = 12345;

    // Pictures are written before tests, and tests draw their references from the same generator.
    // Each picture is 512 + Next() % 3584 bytes, from 512 to 4095, every byte the low byte of its
    // number.
    FullTesting() {
        const std::string root = NativeToStored(dir.path().toStdString());
        QDir(dir.path()).mkdir(QStringLiteral("pics"));
        for (int p = 0; p < DistinctPictures; ++p) {
            // Paths are built with backslashes in the stored form, which WriteFileBytes takes as
            // it is.
            const std::string path = root + "\\pics\\" + PictureName(p);
            WriteFileBytes(path,
                           std::string(512 + static_cast<std::size_t>(Next() % 3584), static_cast<char>(p)));
            picturePaths.push_back(path);
        }
        for (int t = 1; t <= Tests; ++t) {
            testPaths.push_back(root + "\\test" + std::to_string(t) + ".tst");
            WriteFileBytes(testPaths.back(), TestFile(t));
        }
    }

    uint32_t Next() {
        // A linear congruential step; only the upper 24 bits are returned, the low 8 being
        // dropped.
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }

    static std::string PictureName(int p) { return "picture" + std::to_string(10000 + p) + ".gif"; }
    // The reference is relative to the testing's root, where the pics directory lives.
    std::string AnyPicture() { return "pics\\" + PictureName(static_cast<int>(Next() % DistinctPictures)); }

    // A header, three setting blocks, then 500 matching questions with 11 items per column.
    std::string TestFile(int t) {
        std::vector<std::string> lines = {"PROGRAMVERSION=1.8",
                                          "TESTTHEME=" + ToCp1251("Тест номер ") + std::to_string(t),
                                          "SCOUNT=3", "SDEFAULT=1"};
        for (int b = 1; b <= 3; ++b) {
            const std::vector<std::string> block = {
                "[Setting]",          "NAME=" + ToCp1251("Вариант ") + std::to_string(b),
                "EACHTYPE=1,2,3,4,5", "BALL=5",
                "SIST=40,60,75,90",   "TIMETYPE=1",
                "TIMENUM=60",         "SHOWQRESULTS=1"};
            lines.insert(lines.end(), block.begin(), block.end());
        }
        lines.insert(lines.end(),
                     {"PASSCHANGE=change", "PASSQUIT=quit", "QUESTIONS=" + std::to_string(QuestionsPerTest)});
        for (int q = 1; q <= QuestionsPerTest; ++q) {
            lines.insert(lines.end(),
                         {"[Question]", "DIFFICULTY=" + std::to_string(q % 5), "N=2",
                          "T=" + ToCp1251("Сопоставьте страны и столицы, вопрос ") + std::to_string(q),
                          "T=" + ToCp1251("Перетащите элементы правой колонки"), "PICTURE=1",
                          "NAME=" + AnyPicture(), "KIND=2", "L=" + ToCp1251("Страны"),
                          "R=" + ToCp1251("Столицы"), "LEFT=" + std::to_string(ItemsPerColumn)});
            for (int i = 0; i < ItemsPerColumn; ++i)
                lines.push_back("A=1" + AnyPicture());
            lines.push_back("RIGHT=" + std::to_string(ItemsPerColumn));
            for (int i = 0; i < ItemsPerColumn; ++i)
                lines.push_back("B=1" + AnyPicture());
            // One K line per item, numbered from 1 to 11.
            for (int i = 1; i <= ItemsPerColumn; ++i)
                lines.push_back("K=" + std::to_string(i));
        }
        // Every line is encoded on its own before the lines are joined with CR LF.
        for (std::string& line : lines)
            line = EncodeCryptedLine(line, key);
        return JoinCrLfLines(lines.data(), lines.size());
    }
};

// The files are written on the first call. BM_ReadSameFiles is registered first and calls this
// before its loop, so in the usual order the writing falls outside every timed round.
FullTesting& Testing() {
    static FullTesting testing;
    return testing;
}

// Each question refers to 23 pictures: one by NAME, then ITEMSPERCOLUMN on A lines and as many on
// B lines. The count is therefore 10 × 500 × (1 + 2 × 11) = 115,000, far above the 3,000 distinct
// files, and both load benchmarks compare PictureCount against it.
constexpr int Registrations = Tests * QuestionsPerTest * (1 + 2 * ItemsPerColumn);

void LoadTests(TestStore& store, PictureLibrary& pictures) {
    FullTesting& testing = Testing();
    const TestReadContext context{testing.key, &pictures, {}, nullptr};
    // Clearing the library each round keeps the count checked afterwards to this round's
    // registrations.
    pictures.Reset();
    for (int t = 1; t <= Tests; ++t)
        LoadTest(store, t, testing.testPaths[static_cast<std::size_t>(t - 1)], context);
}

void BM_LoadTestsAndPictures(benchmark::State& state) {
    // One store is reused for every round, each round loading the ten tests over it again.
    auto store = std::make_unique<TestStore>();
    PictureLibrary pictures;
    for (auto _ : state) {
        LoadTests(*store, pictures);
        // A non-empty result from LoadPictures, or a short count of registrations, ends the
        // benchmark.
        if (!pictures.LoadPictures().empty() || pictures.PictureCount() != Registrations) {
            state.SkipWithError("the testing did not load completely");
            break;
        }
    }
    state.counters["registrations"] = pictures.PictureCount();
}

// The tests alone, their pictures registered but not loaded: the share of LoadTest in the above.
void BM_LoadTestsOnly(benchmark::State& state) {
    auto store = std::make_unique<TestStore>();
    PictureLibrary pictures;
    for (auto _ : state)
        LoadTests(*store, pictures);
    // Checked once, after the last round, so the check costs nothing in the timed loop.
    if (pictures.PictureCount() != Registrations)
        state.SkipWithError("the tests did not load completely");
}

// The bytes of every file are kept until the next round, as the loader keeps the pictures.
void BM_ReadSameFiles(benchmark::State& state) {
    FullTesting& testing = Testing();
    std::vector<std::string> contents;
    for (auto _ : state) {
        // The previous round's contents are dropped only here, so two rounds' bytes are never held
        // at once.
        contents.clear();
        std::size_t total = 0;
        for (const std::vector<std::string>* paths : {&testing.testPaths, &testing.picturePaths}) {
            for (const std::string& path : *paths) {
                // Each file is read straight into a new element of the vector.
                if (!ReadFileBytes(path, contents.emplace_back())) {
                    state.SkipWithError("a file could not be read");
                    return;
                }
                total += contents.back().size();
            }
        }
        benchmark::DoNotOptimize(total);
        state.counters["bytes"] = static_cast<double>(total);
    }
}

} // namespace

BENCHMARK(BM_ReadSameFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTestsAndPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTestsOnly)->Unit(benchmark::kMillisecond);
