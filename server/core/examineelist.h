#pragma once

#include "examineeid.h"

#include <cstdint>
#include <string>
#include <vector>

/// The examinees who have given their name and not yet left, in the order they were listed, each with
/// its ExamineeId and the connection it belongs to, and the count of examinees who finished all tests. Lines
/// read name + " (" + host + " - " + address + ")" in Windows-1251 bytes; the host name is filled in later,
/// when the reverse lookup answers.
class ExamineeList {
  public:
    using ConnectionId = std::uint64_t;

    /// Shown by the caller when a finished examinee's connection is not listed.
    static constexpr const char* NotListedText = "Внутренняя ошибка сервера - не могу отключить клиента";

    /// Empties the list; the finished count stays.
    void Clear();

    /// Lists an examinee at the end, with an empty host name.
    void Add(ConnectionId connection, ExamineeId examinee, const std::string& name,
             const std::string& address);

    /// Fills in the host name of a connection; false when it is no longer listed.
    bool SetHostName(ConnectionId connection, const std::string& host);

    /// A resumed examinee's line (and its ExamineeId) now belongs to a new connection from address
    /// (another address clears the host name until its lookup answers); false when from was not listed.
    bool Rebind(ConnectionId from, ConnectionId to, const std::string& address);

    /// Index of the first line of a connection, or -1.
    int IndexOf(ConnectionId connection) const;
    /// Index of the line of an examinee, or -1.
    int IndexOfExaminee(ExamineeId examinee) const;

    /// Takes a connection's line off the list; false when it was not listed.
    bool Remove(ConnectionId connection);

    /// An examinee finished all tests: takes the line off and counts the examinee. False (and nothing
    /// counted) when the connection was not listed; the caller then shows NotListedText.
    bool Finish(ConnectionId connection);

    int Count() const { return static_cast<int>(m_entries.size()); }
    bool Empty() const { return m_entries.empty(); }
    std::string Line(int index) const;
    const std::string& Name(int index) const { return m_entries[static_cast<std::size_t>(index)].name; }
    /// "host - address" as the line shows it (the host empty until its lookup answers).
    std::string Host(int index) const;
    const std::string& Address(int index) const { return m_entries[static_cast<std::size_t>(index)].address; }
    std::vector<std::string> Lines() const;
    ConnectionId ConnectionAt(int index) const {
        return m_entries[static_cast<std::size_t>(index)].connection;
    }
    ExamineeId ExamineeAt(int index) const { return m_entries[static_cast<std::size_t>(index)].examinee; }
    /// The examinee listed with a connection; None when it is not listed.
    ExamineeId ExamineeOf(ConnectionId connection) const;

    int FinishedCount() const { return m_finished; }
    void SetFinishedCount(int count) { m_finished = count; }

  private:
    struct Entry {
        ConnectionId connection;
        ExamineeId examinee;
        std::string name;
        std::string host;
        std::string address;
    };

    std::vector<Entry> m_entries;
    int m_finished = 0;
};
