// Writes the seed corpora of the fuzz targets into <dir>/<target>/: test files enciphered with the
// built-in key, question messages composed from the fixed testing, dialogue transcripts in the
// chunked form of fuzz_dialogue, and small configuration, testing and log files.
//   fuzz_makeseeds fuzz/corpus

#include "fixtures.h"

#include "cipher.h"
#include "cp1251.h"
#include "sentquestion.h"
#include "textreader.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& dir, const std::string& name, const std::string& bytes) {
    // Each target's subdirectory is made on demand; an existing one is left as it is.
    fs::create_directories(dir);
    // Binary mode keeps the CR LF and CP1251 bytes exactly as built; an existing seed of that name
    // is replaced.
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

// Every line, the last included, ends with LF, the plain form the targets encipher line by line.
std::string Plain(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

// Enciphered with the built-in key and joined with CR LF, the same way fuzz_protocol builds its
// a.tst.
std::string Enciphered(const std::vector<std::string>& lines) {
    std::vector<std::string> encoded;
    for (const std::string& line : lines)
        encoded.push_back(EncodeCryptedLine(line, CipherKey::BuiltIn()));
    return JoinCrLfLines(encoded.data(), encoded.size());
}

// The lines of a test file made only of a header, its setting blocks and closing lines.
std::vector<std::string> HeaderOnly(int blocks) {
    // SCOUNT matches the number of [S] blocks that follow, each of eight setting lines.
    std::vector<std::string> lines = {"PROGRAMVERSION=1.8", "TESTTHEME=T", "SCOUNT=" + std::to_string(blocks),
                                      "SDEFAULT=1"};
    for (int b = 0; b < blocks; ++b)
        lines.insert(lines.end(), {"[S]", "NAME=N", "EACHTYPE=1,2,3,4,5", "BALL=1", "SIST=", "TIMETYPE=0",
                                   "TIMENUM=0", "SHOWQRESULTS=0"});
    lines.insert(lines.end(), {"PASSCHANGE=", "PASSQUIT=", "QUESTIONS=0"});
    return lines;
}

// A dialogue transcript: (connection, bytes) pairs, each cut into chunks of at most piece bytes.
std::string Transcript(int connections, const std::vector<std::pair<int, std::string>>& arrivals,
                       std::size_t piece) {
    // The first byte holds the connection count less one, e.g. 1 for two connections.
    std::string bytes(1, static_cast<char>(connections - 1));
    for (const auto& [connection, text] : arrivals) {
        for (std::size_t at = 0; at < text.size(); at += piece) {
            const std::string chunk = text.substr(at, piece);
            // The header byte packs the chunk length less one above two bits of connection: a
            // 7-byte chunk on connection 1 gives (6 << 2) | 1 = 25. Chunks are never empty, since
            // at stays below the text's size, so the length fits a byte only for pieces of at most
            // 64 bytes and the connection only from 0 to 3.
            bytes += static_cast<char>(((chunk.size() - 1) << 2) | static_cast<std::size_t>(connection));
            bytes += chunk;
        }
    }
    return bytes;
}

// Twelve lines of one station, each converted to CP1251 and ended with the given line end.
std::vector<std::pair<int, std::string>> WholeDialogue(int connection, const std::string& lineEnd) {
    std::vector<std::pair<int, std::string>> lines;
    for (const char* utf8 : {"Get theme", "Get number of questions", "Иванов", "@001", "@Четыре", "@BA",
                             "@ABC", "Get number of questions", "Иванов", "@ABCDEFGHIJK", "@", "@4"})
        lines.emplace_back(connection, ToCp1251(utf8) + lineEnd);
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    // A wrong argument count exits with 2 without writing anything.
    if (argc != 2) {
        std::cerr << "usage: fuzz_makeseeds <corpus directory>\n";
        return 2;
    }
    const fs::path root = argv[1];

    const fs::path loadtest = root / "fuzz_loadtest";
    const std::vector<std::string> valid = ValidTestLines();
    Write(loadtest, "valid.tst", Enciphered(valid));
    Write(loadtest, "valid.txt", Plain(valid));
    Write(loadtest, "header.txt", Plain(HeaderOnly(2)));
    std::vector<std::string> unknownKind = HeaderOnly(0);
    // The last line of HeaderOnly, QUESTIONS=0, becomes the count of the two [Q] blocks added
    // after it.
    unknownKind.back() = "QUESTIONS=2";
    unknownKind.insert(unknownKind.end(),
                       {"[Q]", "DIFFICULTY=3", "N=1", "T=a=b", "PICTURE=256", "NAME=x.gif", "KIND=5", "[Q]",
                        "DIFFICULTY=0", "N=0", "PICTURE=0", "NAME=", "KIND=0", "A=1", "V=0 x", "C=1"});
    Write(loadtest, "kinds.txt", Plain(unknownKind));

    std::vector<std::string> oneQuestion = HeaderOnly(2);
    oneQuestion.back() = "QUESTIONS=1";
    oneQuestion.insert(oneQuestion.end(),
                       {"[Q]", "DIFFICULTY=2", "N=1", "T=x", "PICTURE=0", "NAME=", "KIND=1", "A=y"});

    const fs::path protocol = root / "fuzz_protocol";
    const std::string separator = "\n###\n";
    // No third part, so fuzz_protocol leaves b.tst empty.
    Write(protocol, "testing.bin",
          "1 a.tst\r\n2 a.tst\r\n" + separator +
              ToCp1251("Иванов\r\n+-+-\r\n++++\r\n\r\n  Петров\r\n----\r\n-+\r\n"));
    // Three parts: testing, log, then the plain lines of b.tst, which the target enciphers line by
    // line.
    Write(protocol, "second.bin",
          "2 a.tst\r\n 1  b.tst \r\n" + separator + ToCp1251("Сидоров\r\n+-+-\r\n+\r\n") + separator +
              Plain(oneQuestion));
    // No separator, so the target removes p.log and loads without a results log.
    Write(protocol, "nolog.bin", "1 a.tst\r\n");

    const fs::path testing = root / "fuzz_testingfile";
    // The first byte, 2, makes the log reader expect two test result lines per entry; the same
    // bytes also go to the testing reader.
    Write(testing, "testing.bin", "\x02" + ToCp1251("1 Тесты\\a.tst\r\n\r\n  3   b c.tst \r\n"));
    Write(testing, "log.bin", "\x02" + ToCp1251("Иванов\r\n+-+\r\n\r\n  Петров\r\n--\r\n"));

    const fs::path serverIni = root / "fuzz_serverini";
    Write(serverIni, "plain.ini",
          ToCp1251("; Настройки\r\nWORKDIR=Work\r\nPRINTSPOOLDIR=Results\r\nPORTS=6000,6001\r\n"));
    // Varied forms in one file: a lowercase key with blanks, two hexadecimal port notations, a
    // line without '=', a commented line and a trailing control byte.
    Write(serverIni, "odd.ini",
          "  workdir = Tests \r\nPORTS=$1B58, 0x1771\r\nPORTS 1,2\r\n;PORTS=1,2\r\n\x1a");
    Write(serverIni, "key.ini", "CIPHERKEY=" + std::string(255, 'a') + "F\r\n");

    Write(
        root / "fuzz_clientini", "client.ini",
        "SERVERHOST=127.0.0.1\r\nSERVERPORTS=6000 , 6001\r\nTEXTBGCOLOR=FFF8F0\r\nTEXTCOLOR=#800000\r\n"
        "TEXTFONT=Arial\r\nTEXTFONTSIZE=12\r\nvarsbgcolor=0xE6FFFF\r\nVARSCOLOR=ff0000\r\nVARSFONT=Arial\r\n"
        "VARSFONTSIZE=10\r\n ;SERVERPORTS=1,2\r\n");

    const fs::path questions = root / "fuzz_parsequestion";
    const TestStore& store = DialogueStore();
    // Positions start at 1; element 0 stays zero from the value initialisation.
    TItemOrder identity{};
    for (int i = 1; i <= Limits::MaxItems; ++i)
        identity[static_cast<std::size_t>(i)] = i;
    for (int t = 1; t <= DialogueTestCount; ++t) {
        for (int q = 1; q <= store[t].QuestionCount; ++q) {
            std::string message =
                ComposeQuestionMessage(store[t], store[t].Questions[static_cast<std::size_t>(q)], identity);
            message.resize(message.size() - 2); // the station gets the line without its CR LF
            // The file name joins test and question numbers, e.g. test 1, question 2 gives
            // q12.txt.
            Write(questions, "q" + std::to_string(t) + std::to_string(q) + ".txt", message);
        }
    }

    const fs::path dialogue = root / "fuzz_dialogue";
    Write(dialogue, "one.bin", Transcript(1, WholeDialogue(0, "\r\n"), 64));
    std::vector<std::pair<int, std::string>> two = WholeDialogue(0, "\n");
    const std::vector<std::pair<int, std::string>> other = WholeDialogue(1, "\r\r\n");
    for (std::size_t i = 0; i < other.size(); ++i)
        two.insert(two.begin() + static_cast<std::ptrdiff_t>(2 * i + 1), other[i]);
    // After interleaving, index 5 is the third line of connection 1.
    two[5].second = ToCp1251("Четыре\r\n"); // the time of the whole test is up
    Write(dialogue, "two.bin", Transcript(2, two, 7));
    // Connection 2 is out of range for three connections counted from 0 and is left that way.
    Write(dialogue, "wrong.bin",
          Transcript(3, {{2, "get theme\r\n"}, {2, "Get theme\r\n"}, {0, "\r\n\r\n"}}, 64));
    return 0;
}
