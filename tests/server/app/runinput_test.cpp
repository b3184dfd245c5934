#include "cp1251.h"
#include "runinput.h"

#include <gtest/gtest.h>

namespace {

TEST(RunCommandTest, EveryCommandWithItsNameAndMinutesOrNone) {
    using Kind = RunCommand::Kind;
    struct Case {
        const char* line;
        std::optional<Kind> what; // none: not a command
        const char* name;
        int minutes;
    };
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

} // namespace
