/*
 * Builds and checks the lines of the run journal. Every record is made of '|'-separated fields: a
 * letter naming its kind, then its fields, then a CRC-32 of everything before as eight uppercase
 * hex digits, and a CRLF. CheckedRecord undoes SealRecord. TestsDigest gives a SHA-256 of the
 * tests a run uses, which the header record carries.
 */
#include "journalrecords.h"

#include "storedpath.h"
#include "teststore.h"
#include "testwriter.h"

#include <QCryptographicHash>

#include <zlib.h>

#include <cstdio>
#include <utility>

namespace {

// An absent seed still takes its field, left empty, so the later fields keep their places.
std::string SeedField(std::optional<uint32_t> seed) {
    return seed ? std::to_string(*seed) : std::string();
}

constexpr std::size_t ChecksumDigits = 8;

std::string Checksum(const char* bytes, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // crc32 takes at most a uInt at a time.
    for (std::size_t done = 0; done < size;) {
        // The input is fed in pieces of at most 2^30 bytes, so each length fits the uInt that
        // crc32 takes, even when size_t is wider.
        const auto piece = static_cast<uInt>(std::min<std::size_t>(size - done, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes + done), piece);
        done += piece;
    }
    char text[ChecksumDigits + 1];
    // The mask keeps 32 bits even where uLong is 64 bits wide. %08lX pads to eight uppercase
    // digits, so the text is always ChecksumDigits long.
    std::snprintf(text, sizeof text, "%08lX", crc & 0xFFFFFFFFul);
    return text;
}

// Every record is made here, so every kind carries its checksum.
std::string Record(std::initializer_list<std::string> fields) {
    // Fields are joined with '|' with no escaping. Empty fields still yield their separator, so
    // "a", "", "b" gives "a||b".
    std::string line;
    for (const std::string& field : fields) {
        if (!line.empty())
            line += '|';
        line += field;
    }
    return SealRecord(line);
}

// This one table serves both ConductKindName and ConductKindNamed, so a name added here reads back
// as the same kind.
constexpr std::pair<ConductKind, const char*> ConductNames[] = {{ConductKind::EarlyEnd, "early"},
                                                                {ConductKind::LeftAfterResult, "left"},
                                                                {ConductKind::RetakeRefused, "refused"}};

} // namespace

std::string ComposeJournalHeader(int testCount, int64_t logSize, const std::string& digest,
                                 const std::string& testing) {
    // The header records the test count, the log size and the tests' digest, along with the
    // testing.
    return Record({"J", JournalVersion, std::to_string(testCount), std::to_string(logSize), digest, testing});
}

std::string ComposeJournalNamed(const std::string& token, int64_t ms, std::optional<uint32_t> seed,
                                const std::string& address, const std::string& name) {
    return Record({"N", token, std::to_string(ms), SeedField(seed), address, name});
}

std::string ComposeJournalIdentified(const std::string& token, int64_t ms, ExamineeId id) {
    // The id is written as a plain decimal number.
    return Record({"I", token, std::to_string(ms), std::to_string(static_cast<std::uint64_t>(id))});
}

std::string ComposeJournalLine(const std::string& token, int64_t ms, std::optional<uint32_t> seed,
                               const std::string& line) {
    return Record({"L", token, std::to_string(ms), SeedField(seed), line});
}

std::string ComposeJournalSuspended(const std::string& token, int64_t ms) {
    return Record({"S", token, std::to_string(ms)});
}

std::string ComposeJournalResumed(const std::string& token, int64_t ms) {
    return Record({"R", token, std::to_string(ms)});
}

std::string ComposeJournalDropped(const std::string& token, int64_t ms) {
    return Record({"D", token, std::to_string(ms)});
}

std::string ComposeJournalAlive(int64_t ms) {
    return Record({"B", std::to_string(ms)});
}

std::string ComposeJournalExtraTime(const std::string& token, int64_t ms, int32_t seconds) {
    return Record({"X", token, std::to_string(ms), std::to_string(seconds)});
}

std::string ComposeJournalPaused(const std::string& token, int64_t ms) {
    return Record({"P", token, std::to_string(ms)});
}

std::string ComposeJournalContinued(const std::string& token, int64_t ms) {
    return Record({"C", token, std::to_string(ms)});
}

std::string ComposeJournalFinishedNow(const std::string& token, int64_t ms) {
    return Record({"F", token, std::to_string(ms)});
}

std::string ComposeJournalOrder(const std::string& token, int64_t ms, const std::string& order) {
    return Record({"O", token, std::to_string(ms), order});
}

std::string ComposeJournalConduct(const ConductRecord& record) {
    // A conduct record carries no token. It names the address and the name instead, after the
    // time, kind and test.
    return Record({"E", std::to_string(record.Ms), ConductKindName(record.Kind), std::to_string(record.Test),
                   record.Address, record.Name});
}

std::string ComposeJournalLogged(const std::string& token, int64_t ms) {
    return Record({"W", token, std::to_string(ms)});
}

std::string SealRecord(const std::string& line) {
    // "S|t|5" becomes "S|t|5|" followed by its eight checksum digits and "\r\n".
    return line + '|' + Checksum(line.data(), line.size()) + "\r\n";
}

std::optional<std::string> CheckedRecord(const std::string& line) {
    // The line must come without its line ending. With the CRLF still on, the character before the
    // last nine is not '|' and the check fails.
    if (line.size() < ChecksumDigits + 1 || line[line.size() - ChecksumDigits - 1] != '|')
        return std::nullopt;
    const std::size_t size = line.size() - ChecksumDigits - 1;
    // The comparison is exact, so lowercase hex digits fail the check.
    if (line.compare(size + 1, ChecksumDigits, Checksum(line.data(), size)) != 0)
        return std::nullopt;
    // What is returned is the line as it was before sealing, without the '|' and the checksum.
    return line.substr(0, size);
}

const char* ConductKindName(ConductKind kind) {
    for (const auto& [each, name] : ConductNames) {
        if (each == kind)
            return name;
    }
    // A kind missing from ConductNames gets an empty name, which ConductKindNamed does not read
    // back.
    return "";
}

std::optional<ConductKind> ConductKindNamed(const std::string& name) {
    for (const auto& [kind, each] : ConductNames) {
        if (name == each)
            return kind;
    }
    return std::nullopt;
}

// The store is indexed from 1 to testCount. Each test adds its cleaned path, its chosen setting
// and each line of its test file. Any change in these gives another digest, written as 64
// uppercase hex digits.
std::string TestsDigest(const TestStore& store, int testCount) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&hash](const std::string& bytes) {
        hash.addData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        // A zero byte ends every piece, so "ab","c" and "a","bc" hash differently.
        hash.addData(QByteArrayView("\0", 1));
    };
    for (int t = 1; t <= testCount; ++t) {
        // A test added in the console and the same test read back from the testing file are two
        // spellings of one path; a run resumed from its testing file must find its own journal.
        add(CleanStoredPath(store[t].TestPath));
        add(std::to_string(store[t].ChosenSetting));
        for (const std::string& line : TestFileLines(store[t]))
            add(line);
    }
    return hash.result().toHex().toUpper().toStdString();
}
