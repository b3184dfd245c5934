#pragma once

#include "netfixture.h"

#include <algorithm>
#include <string>

/// A station that speaks the resuming extension, line by line, against the workspace's testing "two".
namespace Resuming {

inline const std::string Hello = "Resume hello|1";

/// The way to the first question: the token the server gave.
inline std::string Begin(Station& station, const std::string& name) {
    EXPECT_EQ(station.NextLine(), Wire::Greeting);
    station.Send(Hello);
    EXPECT_EQ(station.NextLine(), Hello);
    station.Send("Get theme");
    EXPECT_EQ(station.NextLine(), W("Алгебра|Геометрия"));
    station.Send("Get number of questions");
    EXPECT_EQ(station.NextLine(), "2|1|10|0");
    station.Send(name);
    const std::string tokenLine = station.NextLine();
    const std::string prefix = "Resume token|";
    EXPECT_EQ(tokenLine.rfind(prefix, 0), 0u) << tokenLine;
    return tokenLine.substr(std::min(prefix.size(), tokenLine.size()));
}

/// A new connection's hello and Resume line.
inline void Ask(Station& station, const std::string& token) {
    EXPECT_EQ(station.NextLine(), Wire::Greeting);
    station.Send(Hello);
    EXPECT_EQ(station.NextLine(), Hello);
    station.Send("Resume|" + token);
}

} // namespace Resuming
