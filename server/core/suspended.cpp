/*
 * Keeps two tables keyed by token: suspended dialogues, each with its list connection id and peer
 * address, and finished examinees' repeat replies. Suspend puts a dialogue in, and Resume moves it
 * out and erases its entry. Drop and Clear discard dialogues for good. Lookups by name or
 * connection id scan every entry.
 */
#include "suspended.h"

void SuspendedExaminees::Suspend(ConnectionId listedAs, std::unique_ptr<DialogueEngine> engine,
                                 std::string address) {
    const std::string token = engine->Token();
    // A second Suspend under the same token replaces the earlier entry and destroys its engine.
    m_suspended.insert_or_assign(token, Entry{listedAs, std::move(engine), std::move(address)});
}

std::optional<SuspendedExaminees::Match> SuspendedExaminees::FindByName(const std::string& name) const {
    std::optional<Match> found;
    // Among entries with the same name, the one with the largest connection id wins.
    for (const auto& [token, entry] : m_suspended) {
        if (entry.engine->Record().Name == name && (!found || entry.listedAs > found->listedAs))
            found = Match{token, entry.address, entry.listedAs};
    }
    return found;
}

DialogueEngine* SuspendedExaminees::Find(const std::string& token) {
    const auto found = m_suspended.find(token);
    // The pointer stays owned by the table until Resume, Drop, Clear or a replacing Suspend.
    return found == m_suspended.end() ? nullptr : found->second.engine.get();
}

std::optional<std::string> SuspendedExaminees::TokenListedAs(ConnectionId listedAs) const {
    // When several entries carry the id, the first in token order is returned.
    for (const auto& [token, entry] : m_suspended) {
        if (entry.listedAs == listedAs)
            return token;
    }
    return std::nullopt;
}

SuspendedExaminees::Resumed SuspendedExaminees::Resume(const std::string& token) {
    const auto found = m_suspended.find(token);
    if (found == m_suspended.end())
        return {};
    // The engine is moved out before the erase, so it outlives its entry.
    Resumed resumed{std::move(found->second.engine), found->second.listedAs};
    m_suspended.erase(found);
    return resumed;
}

void SuspendedExaminees::Finished(const std::string& token, std::string resumedReply) {
    // A later call replaces the earlier reply for the token.
    m_finished.insert_or_assign(token, std::move(resumedReply));
}

const std::string* SuspendedExaminees::FinishedReply(const std::string& token) const {
    const auto found = m_finished.find(token);
    return found == m_finished.end() ? nullptr : &found->second;
}

std::optional<std::string> SuspendedExaminees::Drop(ConnectionId listedAs) {
    // Drop leaves m_finished untouched, so a finished reply survives.
    const std::optional<std::string> token = TokenListedAs(listedAs);
    if (token)
        m_suspended.erase(*token);
    return token;
}

std::vector<SuspendedExaminees::ConnectionId> SuspendedExaminees::Clear() {
    std::vector<ConnectionId> listed;
    for (const auto& [token, entry] : m_suspended)
        listed.push_back(entry.listedAs);
    // Both tables are emptied, but only the suspended entries' ids are reported.
    m_suspended.clear();
    m_finished.clear();
    return listed;
}
