/*
 * Tests the parsing of console lines into run commands and the splitting of raw input into bounded
 * lines. ParseRunCommand takes a QString and gives either nothing or a command with its kind, a
 * CP1251 name, an optional number and minutes; InputLines gathers bytes across reads and hands
 * back complete lines, marking those over its limit as dropped.
 */
#include "cp1251.h"
#include "runinput.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(RunCommandTest, EveryCommandWithItsNameAndMinutesOrNone) {
    using Kind = RunCommand::Kind;
    struct Case {
        const char* line;
        // Empty when the line must be refused; name is UTF-8 here and compared after conversion to
        // CP1251.
        std::optional<Kind> what; // none: not a command
        const char* name;
        int minutes;
    };
    // Outer spaces are ignored while a name keeps its inner ones; keywords match exactly in lower
    // case, commands without arguments take no further words, and extend needs a name then minutes
    // from 1 to 600.
    const Case cases[] = {
        {"stop", Kind::Stop, "", 0},
        {"  pause ", Kind::Pause, "", 0},
        {"continue", Kind::Continue, "", 0},
        {"allow Иван Петров", Kind::Allow, "Иван Петров", 0},
        {"deny Иван", Kind::Deny, "Иван", 0},
        {"finish Анна  Мария", Kind::Finish, "Анна  Мария", 0},
        {"disconnect Иван", Kind::Disconnect, "Иван", 0},
        {"extend Иван Петров 15", Kind::Extend, "Иван Петров", 15},
        {"extend Иван 600", Kind::Extend, "Иван", 600},
        {"extend Иван 0", std::nullopt, "", 0},
        {"extend Иван 601", std::nullopt, "", 0},
        {"extend Иван пять", std::nullopt, "", 0},
        {"extend 5", std::nullopt, "", 0},
        {"finish", std::nullopt, "", 0},
        {"allow", std::nullopt, "", 0},
        {"stopp", std::nullopt, "", 0},
        {"pause now", std::nullopt, "", 0},
        {"Finish Иван", std::nullopt, "", 0},
    };
    for (const Case& c : cases) {
        const std::optional<RunCommand> command = ParseRunCommand(QString::fromUtf8(c.line));
        ASSERT_EQ(command.has_value(), c.what.has_value()) << c.line;
        if (!command)
            continue;
        EXPECT_EQ(command->What, *c.what) << c.line;
        EXPECT_EQ(command->Name, ToCp1251(Utf8Text::FromUtf8(c.name))) << c.line;
        EXPECT_EQ(command->Minutes, c.minutes) << c.line;
    }
}

// "#N" names the examinee numbered N; what is no such number is a name.
TEST(RunCommandTest, AnExamineeIsGivenByItsNumberOrElseByName) {
    struct Case {
        const char* line;
        std::optional<unsigned long long> number;
        const char* name;
        int minutes;
    };
    // Only "#" directly followed by a number from 1 up gives Number; "#0", "#x" and "# 4" are kept
    // as typed as names.
    const Case cases[] = {
        {"finish #12", 12, "", 0},          {"extend #3 5", 3, "", 5},
        {"allow  #7 ", 7, "", 0},           {"finish #0", std::nullopt, "#0", 0},
        {"deny #x", std::nullopt, "#x", 0}, {"disconnect # 4", std::nullopt, "# 4", 0},
    };
    for (const Case& c : cases) {
        const std::optional<RunCommand> command = ParseRunCommand(QString::fromUtf8(c.line));
        ASSERT_TRUE(command) << c.line;
        EXPECT_EQ(command->Number, c.number) << c.line;
        EXPECT_EQ(command->Name, c.name) << c.line;
        EXPECT_EQ(command->Minutes, c.minutes) << c.line;
    }
}

} // namespace

// A line over the limit is dropped up to its end, however the reads cut it: its tail is no command.
TEST(InputLinesTest, ALineOverTheLimitIsDroppedWholeAndTheNextLineIsRead) {
    // The overlong line holds more than Limit bytes, with a command word at its tail that must not
    // surface; the next line has exactly Limit bytes and must be kept.
    const std::string overlong = "finish " + std::string(InputLines::Limit, 'x') + "pause\n";
    const std::string atLimit = std::string(InputLines::Limit, 'y') + "\n";
    struct Case {
        const char* what;
        std::size_t pieceSize; // the bytes of one read
    };
    // npos as the piece size reads all at once; the step is capped at the input size so the loop
    // still ends.
    const Case cases[] = {
        {"in one read", std::string::npos}, {"in reads of 512 bytes", 512}, {"byte by byte", 1}};
    for (const Case& c : cases) {
        const std::string input = overlong + atLimit + "stop\n";
        InputLines lines;
        std::vector<InputLines::Line> taken;
        for (std::size_t at = 0; at < input.size(); at += std::min(c.pieceSize, input.size())) {
            for (InputLines::Line& line : lines.Take(std::string_view(input).substr(at, c.pieceSize)))
                taken.push_back(std::move(line));
        }
        // Three lines come out however the input is cut: the dropped one, the one at the limit,
        // and stop without its newline.
        ASSERT_EQ(taken.size(), 3u) << c.what;
        EXPECT_TRUE(taken[0].Dropped) << c.what;
        EXPECT_EQ(taken[1].Bytes, atLimit.substr(0, InputLines::Limit)) << c.what;
        EXPECT_FALSE(taken[1].Dropped) << c.what;
        EXPECT_EQ(taken[2].Bytes, "stop") << c.what;
    }
}
