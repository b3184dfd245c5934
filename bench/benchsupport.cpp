/*
 * Shared helpers for the benchmark programs: elapsed microseconds on the steady clock, `--name`
 * options parsed into a string map that Text and Number read back, percentiles over latency
 * samples, and a workspace built on disk. MakeBenchWorkspace writes two pictures, two encrypted
 * tests through WriteTest, the testing list and server.ini. A benchmark calls it before reading
 * the server configuration from that directory.
 */
#include "benchsupport.h"

#include "cipher.h"
#include "cp1251.h"
#include "storedpath.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

double MicrosSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

std::string Options::Text(const std::string& name, const std::string& fallback) const {
    const auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
}

// The value is parsed with strtol in base 10, so text after the digits is ignored and a value
// without digits gives 0; for example "--cuts 12x" gives 12.
long Options::Number(const std::string& name, long fallback) const {
    return Has(name) ? std::strtol(Text(name).c_str(), nullptr, 10) : fallback;
}

// Arguments before first and any argument not starting with "--" are skipped. A name that is not a
// switch takes the next argument as its value even if that begins with "--", a repeated name keeps
// its last value, and a name with nothing after it is dropped.
Options ParseOptions(int argc, char** argv, int first, const std::vector<std::string>& switches) {
    Options options;
    for (int i = first; i < argc; ++i) {
        std::string name = argv[i];
        if (name.rfind("--", 0) != 0)
            continue;
        name = name.substr(2);
        if (std::find(switches.begin(), switches.end(), name) != switches.end())
            options.values.emplace(name, "1");
        else if (i + 1 < argc)
            options.values[name] = argv[++i];
    }
    return options;
}

Percentiles Summarise(std::vector<double>& micros) {
    Percentiles result;
    if (micros.empty())
        return result;
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) {
        // The index is q times the count, rounded down and clamped to the last sample: of 200
        // samples p99 is index 198, of 100 it is index 99, and of 4 samples p50 is index 2.
        return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
    };
    result.p50 = at(0.50);
    result.p99 = at(0.99);
    result.max = micros.back();
    return result;
}

namespace {

// Each line goes from UTF-8 through ToCp1251, is encrypted with the built-in key and ends with
// CRLF. Every fifth question (5, 10, …) shows the 2 KiB picture, and difficulty is q % 5, so
// question 5 gets 0. The fourth answer of every question is the 60 KiB picture.
void WriteTest(const std::string& path, const std::string& theme, int questions) {
    std::vector<std::string> lines = {"PROGRAMVERSION=1",
                                      "TESTTHEME=" + theme,
                                      "SCOUNT=1",
                                      "SDEFAULT=1",
                                      "[s]",
                                      "NAME=Обычная",
                                      "EACHTYPE=1,2,3,4,5",
                                      "BALL=5",
                                      "SIST=40,60,75,90",
                                      "TIMETYPE=0",
                                      "TIMENUM=0",
                                      "SHOWQRESULTS=0",
                                      "PASSCHANGE=a",
                                      "PASSQUIT=b",
                                      "QUESTIONS=" + std::to_string(questions)};
    for (int q = 1; q <= questions; ++q) {
        const bool picture = q % 5 == 0;
        lines.insert(lines.end(),
                     {"[q]", "DIFFICULTY=" + std::to_string(q % 5), "LINES=2",
                      "T=Вопрос номер " + std::to_string(q) + " этого теста", "T=и вторая строка его текста",
                      picture ? "P=1" : "P=0", picture ? "F=pic2k.gif" : "F=", "K=0", "N=4",
                      "A=0первый ответ", "A=0второй ответ", "A=0третий ответ", "A=1pic60k.gif", "C=1", "C=0",
                      "C=0", "C=1"});
    }
    std::string bytes;
    for (const std::string& line : lines)
        bytes += EncodeCryptedLine(ToCp1251(Utf8Text::FromUtf8(line)), CipherKey::BuiltIn()) + "\r\n";
    WriteFileBytes(NativeToStored(path), bytes);
}

} // namespace

void MakeBenchWorkspace(const std::string& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(dir) / "Work");
    fs::create_directories(fs::path(dir) / "Tests");
    // The picture starts with "GIF89a" and is padded with a fixed byte pattern to exactly the
    // requested size.
    const auto picture = [](std::size_t size) {
        std::string bytes = "GIF89a";
        for (std::size_t i = bytes.size(); i < size; ++i)
            bytes += static_cast<char>((i * 131) & 0xFF);
        return bytes;
    };
    WriteFileBytes(NativeToStored(dir + "/Tests/pic2k.gif"), picture(2048));
    WriteFileBytes(NativeToStored(dir + "/Tests/pic60k.gif"), picture(61440));
    WriteTest(dir + "/Tests/bench1.tst", "Первый тест", 25);
    WriteTest(dir + "/Tests/bench2.tst", "Второй тест", 25);
    // Both tests are listed by paths relative to Work, written with backslashes.
    WriteFileBytes(NativeToStored(dir + "/Work/bench.tss"),
                   "1 ..\\Tests\\bench1.tst\r\n1 ..\\Tests\\bench2.tst\r\n");
    // Every station of a benchmark comes from the loopback address.
    WriteFileBytes(NativeToStored(dir + "/server.ini"),
                   "WORKDIR=Work\r\nPORTS=0,0\r\nNAMELESSPERHOST=10000\r\n");
}
