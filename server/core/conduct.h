#pragma once

#include "examineeprogress.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

/// A step of an examinee that may probe the answers: the result of a test ended early tells whether
/// the answers given were right, and leaving after it keeps the try out of the results log.
enum class ConductKind {
    EarlyEnd,        // an answer without "@" ended the test while questions and time were left
    LeftAfterResult, // the testing ended unlogged after at least one result
    RetakeRefused,   // the name had finished or left after a result; RETAKE turned it away
};

struct ConductRecord {
    ConductKind Kind = ConductKind::EarlyEnd;
    int64_t Ms = 0;
    int32_t Test = 0;    // EarlyEnd: the test; LeftAfterResult: the tests whose results were sent
    std::string Address; // the station's
    std::string Name;    // Windows-1251
};

/// What the names and stations of a run did across their connections.
class ConductWatch {
  public:
    void Clear();
    void Note(const ConductRecord& record);
    /// The name finished the testing (its entry is in the results log).
    void Finished(const std::string& name);
    /// Every name of results-log bytes of a testing of testCount tests.
    void FinishedInLog(const std::string& log, int testCount);
    /// The name finished the testing or left it after a result: starting again is a retake.
    bool Retaking(const std::string& name) const;
    /// What is noted of an examinee who has not finished nor left: Retake when the name is retaking.
    ExamineeConduct Of(const std::string& name, const std::string& address) const;

  private:
    std::map<std::string, int32_t> m_nameEarlyEnds;
    std::map<std::string, int32_t> m_hostEarlyEnds;
    std::set<std::string> m_done;
};
