#pragma once

#include "capacities.h"
#include "questionkind.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The server's in-memory model of the tests of a testing. Arrays are indexed as the system counts:
// from 1, element 0 unused, so EachType[d + 1] is the weight of difficulty d.

/// How tests name a kind of question, as the check's summary and the reader's faults do: "выбор",
/// "ввод", "соответствие", "порядок" (UTF-8).
const char* KindName(QuestionKind kind);

/// One setting block of a test: weights per difficulty, grading scale and time rule.
struct TTestSett {
    std::string Name;
    std::array<int32_t, Limits::DifficultyLevels + 1> EachType{}; // [1..5]
    int32_t Ball = 0;                                             // number of grades, 1..10
    std::array<int32_t, Limits::MaxGrades + 1> Sist{};            // [1..10], Sist[1] = 0
    int32_t TimeType = 0;                                         // 0 none, 1 whole test, 2 each question
    int32_t TimeNum = 0;                                          // minutes (rule 1) or seconds (rule 2)
    int32_t ShowQResults = 0;
};

/// The header of a test file with its setting blocks.
struct Tsetting {
    int32_t SCount = 0;
    int32_t SDefault = 0;
    std::array<TTestSett, Limits::MaxSettingBlocks + 1> Setts{}; // [1..100]
    std::string PassChange;
    std::string PassQuit;
};

/// One question of a test as the server holds it.
struct TQuestion {
    using Items = std::array<std::string, Limits::MaxItems + 1>; // [1..11]
    using Numbers = std::array<int32_t, Limits::MaxItems + 1>;   // [1..11]

    std::vector<std::string> TextLines;
    int32_t Difficulty = 0;
    KindNumber Kind = QuestionKind::Choice;
    uint8_t HasPicture = 0;
    std::string Picture;
    int32_t AnswerCount = 0;
    Items Answers;
    std::string LeftCaption;
    std::string RightCaption;
    int32_t LeftCount = 0;
    int32_t RightCount = 0;
    Items RightItems;
    Numbers AnswerMark{};
    Numbers RightMark{};
    std::array<uint8_t, Limits::MaxItems + 1> Correct{};
    std::string TypedAnswer;
    Numbers MatchKey{};
    Numbers OrderKey{};
};

/// One slot of the store: a test of the testing (slots 1..10) or the console's preview (slot 0).
struct TestSlot {
    std::string TestPath; // full stored path of the test file
    std::string TestTheme;
    int32_t QuestionCount = 0;
    int32_t ChosenSetting = 0; // number (from 1) of the setting block in force
    Tsetting Settings;
    std::vector<TQuestion> Questions; // [1..QuestionCount], element 0 unused

    /// The setting block in force; a number outside 1..100 gives an empty block.
    const TTestSett& SettingInForce() const;
};

/// The tests of the current testing, slots 0..10.
struct TestStore {
    std::array<TestSlot, Limits::MaxTests + 1> Slots;

    TestSlot& operator[](int slot) { return Slots[static_cast<std::size_t>(slot)]; }
    const TestSlot& operator[](int slot) const { return Slots[static_cast<std::size_t>(slot)]; }
};
