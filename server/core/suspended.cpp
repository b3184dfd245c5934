#include "suspended.h"

#include <algorithm>

void SuspendedExaminees::Suspend(ConnectionId listedAs, std::unique_ptr<DialogueEngine> engine) {
    const std::string token = engine->Token();
    m_suspended.insert_or_assign(token, Entry{listedAs, std::move(engine)});
}

SuspendedExaminees::Resumed SuspendedExaminees::Resume(const std::string& token) {
    const auto found = m_suspended.find(token);
    if (found == m_suspended.end())
        return {};
    Resumed resumed{std::move(found->second.engine), found->second.listedAs};
    m_suspended.erase(found);
    return resumed;
}

void SuspendedExaminees::Finished(const std::string& token, std::string resumedReply) {
    m_finished.insert_or_assign(token, std::move(resumedReply));
}

const std::string* SuspendedExaminees::FinishedReply(const std::string& token) const {
    const auto found = m_finished.find(token);
    return found == m_finished.end() ? nullptr : &found->second;
}

bool SuspendedExaminees::Drop(ConnectionId listedAs) {
    const auto found = std::find_if(m_suspended.begin(), m_suspended.end(),
                                    [&](const auto& entry) { return entry.second.listedAs == listedAs; });
    if (found == m_suspended.end())
        return false;
    m_suspended.erase(found);
    return true;
}

std::vector<SuspendedExaminees::ConnectionId> SuspendedExaminees::Clear() {
    std::vector<ConnectionId> listed;
    for (const auto& [token, entry] : m_suspended)
        listed.push_back(entry.listedAs);
    m_suspended.clear();
    m_finished.clear();
    return listed;
}
