/*
 * Tallies, by examinee name and by station address, how often a test was ended early, and keeps
 * the names that finished or left after a result. Note, Finished and FinishedInLog feed that
 * state; Of reads both tallies and Retaking for one examinee.
 */
#include "conduct.h"

#include "testingfile.h"
#include "textreader.h"

namespace {

// Absent keys read as 0, and find leaves the const maps unchanged.
int32_t CountOf(const std::map<std::string, int32_t>& counts, const std::string& key) {
    const auto found = counts.find(key);
    return found == counts.end() ? 0 : found->second;
}

} // namespace

void ConductWatch::Clear() {
    m_nameEarlyEnds.clear();
    m_hostEarlyEnds.clear();
    m_done.clear();
}

void ConductWatch::Note(const ConductRecord& record) {
    switch (record.Kind) {
    case ConductKind::EarlyEnd:
        ++m_nameEarlyEnds[record.Name];
        ++m_hostEarlyEnds[record.Address];
        break;
    case ConductKind::LeftAfterResult:
        m_done.insert(record.Name);
        break;
    case ConductKind::RetakeRefused:
        break;
    }
}

void ConductWatch::Finished(const std::string& name) {
    m_done.insert(name);
}

void ConductWatch::FinishedInLog(const std::string& log, int testCount) {
    TextReader reader(log);
    std::string name;
    LogEntryLines lines;
    // Each entry ReadLogEntry yields adds its name; a repeated name stays one entry of the set.
    while (ReadLogEntry(reader, testCount, name, lines))
        m_done.insert(name);
}

bool ConductWatch::Retaking(const std::string& name) const {
    return m_done.count(name) != 0;
}

ExamineeConduct ConductWatch::Of(const std::string& name, const std::string& address) const {
    return ExamineeConduct{CountOf(m_nameEarlyEnds, name), CountOf(m_hostEarlyEnds, address), Retaking(name)};
}
