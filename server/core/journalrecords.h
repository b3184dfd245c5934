#pragma once

#include "conduct.h"
#include "examineeid.h"

#include <cstdint>
#include <optional>
#include <string>

struct TestStore;

// The run journal, WORKDIR\NAME.journal: what a run must know to let its examinees go on after the
// server itself stopped. Append-only CR LF lines of Windows-1251 bytes, fields separated by '|', the
// last field of N, L and J taken whole (a name or a received line may hold '|'), and every line ending in
// |CRC, the CRC-32 of the bytes before it in 8 hex digits, so that a damaged record is refused:
//   J|2|TESTS|LOGSIZE|DIGEST|NAME   the first line: the version, the testing's test count, the size of its
//                                   results log when the journal began, the SHA-256 of its tests as held,
//                                   and the testing's name
//   N|TOKEN|MS|SEED|ADDRESS|NAME    an examinee of an extension connection named itself
//   I|TOKEN|MS|ID                   the run's id of that examinee (journals without it: ids are given anew)
//   L|TOKEN|MS|SEED|LINE            a line that examinee's dialogue handled after the name
//   S|TOKEN|MS                      its connection was lost; R|TOKEN|MS: it came back
//   D|TOKEN|MS                      it left the testing without finishing (or the examiner dropped it)
//   X|TOKEN|MS|SECONDS              the examiner gave it SECONDS more for the test in progress (or the next)
//   P|TOKEN|MS, C|TOKEN|MS          the run was paused; it went on
//   F|TOKEN|MS                      the examiner ended its testing
//   O|TOKEN|MS|ORDER                the question that its L or N record before sent went out with its
//                                   answers in ORDER: the letter of the file's item in each place
//                                   (SHUFFLEANSWERS)
//   W|TOKEN|MS                      its entry is in the results log: a restart never appends it again
//   B|MS                            the run was alive (the last record tells when the server stopped)
//   E|MS|KIND|TEST|ADDRESS|NAME     a station of either dialogue ended test TEST early (KIND early), left
//                                   after TEST results (left) or was turned away as a retake (refused)
// MS is milliseconds since the epoch; SEED is empty unless the line began a test and drew that seed.
// Replayed in order, the lines make the same dialogues again, so the journal holds no marks of its own;
// E records take no part in a dialogue: the replay hands them back for the run's watch of retakes.
// The dialogue writes its examinee's records; the replay (runjournal.h) reads them all.

inline constexpr const char* JournalVersion = "2";

std::string ComposeJournalHeader(int testCount, int64_t logSize, const std::string& digest,
                                 const std::string& testing);
std::string ComposeJournalNamed(const std::string& token, int64_t ms, std::optional<uint32_t> seed,
                                const std::string& address, const std::string& name);
std::string ComposeJournalIdentified(const std::string& token, int64_t ms, ExamineeId id);
std::string ComposeJournalLine(const std::string& token, int64_t ms, std::optional<uint32_t> seed,
                               const std::string& line);
std::string ComposeJournalSuspended(const std::string& token, int64_t ms);
std::string ComposeJournalResumed(const std::string& token, int64_t ms);
std::string ComposeJournalDropped(const std::string& token, int64_t ms);
std::string ComposeJournalAlive(int64_t ms);
std::string ComposeJournalExtraTime(const std::string& token, int64_t ms, int32_t seconds);
std::string ComposeJournalPaused(const std::string& token, int64_t ms);
std::string ComposeJournalContinued(const std::string& token, int64_t ms);
std::string ComposeJournalFinishedNow(const std::string& token, int64_t ms);
std::string ComposeJournalOrder(const std::string& token, int64_t ms, const std::string& order);
std::string ComposeJournalConduct(const ConductRecord& record);
std::string ComposeJournalLogged(const std::string& token, int64_t ms);

/// A record line of the given fields' text (without its CR LF) with its checksum and CR LF added.
std::string SealRecord(const std::string& line);
/// A record line (without its CR LF) with its checksum checked and taken off; none when it is damaged.
std::optional<std::string> CheckedRecord(const std::string& line);

/// The KIND field of an E record, and back (none for a name that is no kind).
const char* ConductKindName(ConductKind kind);
std::optional<ConductKind> ConductKindNamed(const std::string& name);

/// The digest of the tests of slots 1..testCount as the server holds them (their lines and the block in
/// force), for the header: a journal is replayed only over the same bytes, so it never judges again.
std::string TestsDigest(const TestStore& store, int testCount);
