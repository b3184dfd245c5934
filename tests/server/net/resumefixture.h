#pragma once

#include "netfixture.h"

#include <algorithm>
#include <string>

/// A station that speaks the resuming extension, line by line, against the workspace's testing "two".
namespace Resuming {

inline const std::string Hello = "Resume hello|1";

/// The way up to the name line of the first test, the name sent last.
inline void SendName(Station& station, const std::string& name) {
    EXPECT_EQ(station.NextLine(), Wire::Greeting);
    station.Send(Hello);
    EXPECT_EQ(station.NextLine(), Hello);
    station.Send("Get theme");
    EXPECT_EQ(station.NextLine(), W("Алгебра|Геометрия"));
    station.Send("Get number of questions");
    EXPECT_EQ(station.NextLine(), "2|1|10|0");
    station.Send(name);
}

/// The token of a Resume token line.
inline std::string TokenOf(const std::string& tokenLine) {
    const std::string prefix = "Resume token|";
    EXPECT_EQ(tokenLine.rfind(prefix, 0), 0u) << tokenLine;
    return tokenLine.substr(std::min(prefix.size(), tokenLine.size()));
}

/// The way to the first question: the token the server gave.
inline std::string Begin(Station& station, const std::string& name) {
    SendName(station, name);
    return TokenOf(station.NextLine());
}

/// A new connection's hello and Resume line.
inline void Ask(Station& station, const std::string& token) {
    EXPECT_EQ(station.NextLine(), Wire::Greeting);
    station.Send(Hello);
    EXPECT_EQ(station.NextLine(), Hello);
    station.Send("Resume|" + token);
}

/// A Resumed line's seconds left, once its place ("STAGE|TEST|QUESTION") and the count reply that
/// ends it are as expected; -2 when they are not.
inline int SecondsOfResumed(const std::string& line, const std::string& place,
                            const std::string& countReply) {
    const std::string head = "Resumed|" + place + "|";
    const std::string tail = "|" + countReply;
    if (line.rfind(head, 0) != 0 || line.size() < head.size() + tail.size() ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
        ADD_FAILURE() << line;
        return -2;
    }
    return std::stoi(line.substr(head.size(), line.size() - head.size() - tail.size()));
}

/// The workspace's algebra test allows 10 minutes: a resume within a test's run leaves nearly all.
inline void ExpectAlgebraResumed(const std::string& line, const std::string& place) {
    const int seconds = SecondsOfResumed(line, place, "2|1|10|0");
    EXPECT_GE(seconds, 590) << line;
    EXPECT_LE(seconds, 600) << line;
}

} // namespace Resuming
