#pragma once

#include "teststore.h"

#include <string>
#include <vector>

// Small builders for tests that need tests in a TestStore without a test file.

inline TTestSett MakeSetting(std::array<int32_t, 5> weights, int32_t ball = 1,
                             std::vector<int32_t> lowestPercents = {}) {
    TTestSett setting;
    for (std::size_t d = 0; d < weights.size(); ++d)
        setting.EachType[d + 1] = weights[d];
    setting.Ball = ball;
    for (std::size_t g = 0; g < lowestPercents.size(); ++g)
        setting.Sist[g + 2] = lowestPercents[g];
    return setting;
}

inline TQuestion MakeTyped(const std::string& text, const std::string& key, int32_t difficulty = 0) {
    TQuestion q;
    q.TextLines = {text};
    q.Kind = QuestionKind::Typed;
    q.TypedAnswer = key;
    q.Difficulty = difficulty;
    return q;
}

/// A choice question whose correct marks are the digits of marks ("101").
inline TQuestion MakeChoice(const std::string& marks, int32_t difficulty = 0) {
    TQuestion q;
    q.TextLines = {"choose"};
    q.Kind = QuestionKind::Choice;
    q.Difficulty = difficulty;
    q.AnswerCount = static_cast<int32_t>(marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        q.Answers[i + 1] = "answer" + std::to_string(i + 1);
        q.Correct[i + 1] = static_cast<uint8_t>(marks[i] - '0');
    }
    return q;
}

/// An ordering question with the given items in their correct order.
inline TQuestion MakeOrdering(const std::vector<std::string>& items, int32_t difficulty = 0) {
    TQuestion q;
    q.TextLines = {"order"};
    q.Kind = QuestionKind::Ordering;
    q.Difficulty = difficulty;
    q.AnswerCount = static_cast<int32_t>(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        q.Answers[i + 1] = items[i];
        q.OrderKey[i + 1] = static_cast<int32_t>(i + 1);
    }
    return q;
}

/// Fills a slot as a loaded test with one setting block, chosen.
inline void SetTest(TestStore& store, int slot, const std::string& theme, const TTestSett& setting,
                    std::vector<TQuestion> questions, const std::string& path = "\\srv\\tests\\a.tst") {
    TestSlot& test = store[slot];
    test.TestPath = path;
    test.TestTheme = theme;
    test.Settings.SCount = 1;
    test.Settings.SDefault = 1;
    test.Settings.Setts[1] = setting;
    test.ChosenSetting = 1;
    test.QuestionCount = static_cast<int32_t>(questions.size());
    test.Questions.assign(1, TQuestion{});
    for (TQuestion& q : questions)
        test.Questions.push_back(std::move(q));
}
