/*
 * Keeps the examinees' lines in a vector, in the order they were added, and finds a line by a
 * linear search on its connection or its examinee. Index accessors expect 0 to Count()-1 and do
 * not check it. The finished count lives apart from the lines, so Clear and Remove leave it alone.
 */
#include "examineelist.h"

#include <algorithm>

void ExamineeList::Clear() {
    m_entries.clear();
}

void ExamineeList::Add(ConnectionId connection, ExamineeId examinee, const std::string& name,
                       const std::string& address) {
    m_entries.push_back(Entry{connection, examinee, name, std::string(), address});
}

bool ExamineeList::SetHostName(ConnectionId connection, const std::string& host) {
    const int index = IndexOf(connection);
    if (index < 0)
        return false;
    m_entries[static_cast<std::size_t>(index)].host = host;
    return true;
}

bool ExamineeList::Rebind(ConnectionId from, ConnectionId to, const std::string& address) {
    const int index = IndexOf(from);
    if (index < 0)
        return false;
    Entry& entry = m_entries[static_cast<std::size_t>(index)];
    entry.connection = to;
    // The old host name answered for the old address, so it is dropped until a lookup for the new
    // one fills it in again.
    if (entry.address != address) {
        entry.address = address;
        entry.host.clear();
    }
    return true;
}

int ExamineeList::IndexOf(ConnectionId connection) const {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry& entry) { return entry.connection == connection; });
    // The first match wins, so a connection listed twice always resolves to its earlier line.
    return found == m_entries.end() ? -1 : static_cast<int>(found - m_entries.begin());
}

int ExamineeList::IndexOfExaminee(ExamineeId examinee) const {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry& entry) { return entry.examinee == examinee; });
    return found == m_entries.end() ? -1 : static_cast<int>(found - m_entries.begin());
}

ExamineeId ExamineeList::ExamineeOf(ConnectionId connection) const {
    const int index = IndexOf(connection);
    return index < 0 ? ExamineeId::None : ExamineeAt(index);
}

bool ExamineeList::Remove(ConnectionId connection) {
    const int index = IndexOf(connection);
    if (index < 0)
        return false;
    // The lines after it shift down one, so any index the caller held before the call now points
    // elsewhere.
    m_entries.erase(m_entries.begin() + index);
    return true;
}

bool ExamineeList::Finish(ConnectionId connection) {
    if (!Remove(connection))
        return false;
    ++m_finished;
    return true;
}

std::string ExamineeList::Line(int index) const {
    return Name(index) + " (" + Host(index) + ")";
}

std::string ExamineeList::Host(int index) const {
    const Entry& entry = m_entries[static_cast<std::size_t>(index)];
    return entry.host + " - " + entry.address;
}

std::vector<std::string> ExamineeList::Lines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < Count(); ++i)
        lines.push_back(Line(i));
    return lines;
}
