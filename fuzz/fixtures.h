/*
 * Builds fixed inputs for the fuzz targets: the Windows-1251 lines of a well-formed test file, and
 * a two-test store that is built once and then shared. The store is put together by
 * fixture_detail's Question, which fills items from index 1, and AddTest, which fills a slot with
 * two setting blocks and places its questions after an empty entry at index 0. DialogueTestCount
 * has to match the number of AddTest calls in DialogueStore, because the dialogue fuzzer checks
 * finished records against it.
 */
#pragma once

// Fixed content of the fuzz targets and their seeds: a sound test file and a small testing in memory.

#include "cp1251.h"
#include "teststore.h"

#include <string>
#include <utility>
#include <vector>

/// The plain lines (Windows-1251) of a sound test file: two setting blocks and one question of each
/// kind, with difficulties 0, 1, 2 and 4 and pictures named p.gif.
inline std::vector<std::string> ValidTestLines() {
    // The lines are written as UTF-8 literals and converted one by one below, so the returned
    // vector holds Windows-1251 bytes, as a test file on disk does.
    const std::vector<std::string> utf8 = {
        "PROGRAMVERSION=1.8",
        "TESTTHEME=Проверка",
        "SCOUNT=2",
        "SDEFAULT=1",
        "[Настройка]",
        "NAME=Пять оценок",
        "EACHTYPE=1,2,3,4,5",
        "BALL=5",
        "SIST=20,40,60,80",
        "TIMETYPE=1",
        "TIMENUM=10",
        "SHOWQRESULTS=1",
        "[Настройка]",
        "NAME=Зачёт",
        "EACHTYPE=1,1,1,1,1",
        "BALL=2",
        "SIST=50",
        "TIMETYPE=2",
        "TIMENUM=30",
        "SHOWQRESULTS=0",
        "PASSCHANGE=",
        "PASSQUIT=",
        "QUESTIONS=4",
        "[Вопрос]",
        "DIFFICULTY=0",
        "N=2",
        "T=Какие числа чётные?",
        "T=Отметьте все.",
        "PICTURE=1",
        "NAME=p.gif",
        "KIND=0",
        "A=3",
        "V=02",
        "V=03",
        "V=1p.gif",
        "C=1",
        "C=0",
        "C=1",
        "[Вопрос]",
        "DIFFICULTY=1",
        "N=1",
        "T=Столица Франции",
        "PICTURE=0",
        "NAME=",
        "KIND=1",
        "A=Париж",
        "[Вопрос]",
        "DIFFICULTY=2",
        "N=1",
        "T=Соедините",
        "PICTURE=0",
        "NAME=",
        "KIND=2",
        "L=Страна",
        "R=Столица",
        "L=2",
        "I=0Франция",
        "I=0Италия",
        "R=3",
        "I=0Рим",
        "I=0Париж",
        "I=1p.gif",
        "K=2",
        "K=1",
        "[Вопрос]",
        "DIFFICULTY=4",
        "N=1",
        "T=По возрастанию",
        "PICTURE=0",
        "NAME=",
        "KIND=3",
        "A=3",
        "I=0один",
        "I=0два",
        "I=0три",
    };
    std::vector<std::string> lines;
    for (const std::string& line : utf8)
        lines.push_back(ToCp1251(Utf8Text::FromUtf8(line)));
    return lines;
}

namespace fixture_detail {

// Items go to slots 1..n and slot 0 stays default. OrderKey gets 1..n, so the order of the list is
// the key order. An empty list gives AnswerCount 0, as the choice without answers below relies on.
inline TQuestion Question(QuestionKind kind, int32_t difficulty,
                          std::vector<std::pair<std::string, int32_t>> items) {
    TQuestion q;
    q.Kind = kind;
    q.Difficulty = difficulty;
    q.TextLines = {ToCp1251("Вопрос"), "2+2=?"};
    q.AnswerCount = static_cast<int32_t>(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        q.Answers[i + 1] = ToCp1251(Utf8Text::FromUtf8(items[i].first));
        q.AnswerMark[i + 1] = items[i].second;
        q.OrderKey[i + 1] = static_cast<int32_t>(i + 1);
    }
    return q;
}

// Both blocks share EachType and the grading thresholds but differ by b. Block 1 gets Ball 2,
// TimeType 1, TimeNum 60 and ShowQResults 0. Block 2 gets Ball 5, TimeType 2, TimeNum 120 and
// ShowQResults 1.
inline void AddTest(TestStore& store, int slot, const std::string& theme, std::vector<TQuestion> questions) {
    TestSlot& test = store[slot];
    test.TestPath = "\\srv\\Tests\\t" + std::to_string(slot) + ".tst";
    test.TestTheme = ToCp1251(Utf8Text::FromUtf8(theme));
    test.ChosenSetting = 2;
    test.Settings.SCount = 2;
    test.Settings.SDefault = 1;
    for (int b = 1; b <= 2; ++b) {
        TTestSett& setting = test.Settings.Setts[static_cast<std::size_t>(b)];
        setting.EachType = {0, 1, 2, 3, 4, 5};
        setting.Ball = 3 * b - 1;
        setting.Sist = {0, 0, 30, 60, 80, 90};
        setting.TimeType = b;
        setting.TimeNum = 60 * b;
        setting.ShowQResults = b - 1;
    }
    test.QuestionCount = static_cast<int32_t>(questions.size());
    // An empty question at index 0 keeps the real questions numbered from 1. This makes
    // Questions.size() equal QuestionCount + 1, the same shape the loaders are checked to produce.
    test.Questions.assign(1, TQuestion{});
    for (TQuestion& q : questions)
        test.Questions.push_back(std::move(q));
}

} // namespace fixture_detail

/// A testing of two tests with positive weights: test 1 holds one question of each kind (pictures
/// among them), test 2 an ordering question of 11 items, a choice without answers and a typed one.
inline const TestStore& DialogueStore() {
    // This is a function-local static, so the lambda runs only on the first call. Every later
    // caller, including each dialogue engine and the journal replay, reads the same const store.
    static const TestStore store = [] {
        using namespace fixture_detail;
        TestStore s;

        TQuestion choice = Question(QuestionKind::Choice, 0, {{"два", 0}, {"три", 0}, {"p.gif", 1}});
        choice.HasPicture = 1;
        choice.Picture = "q.gif";
        // Index 0 is unused, and only the third answer is marked right.
        choice.Correct = {0, 0, 1, 0};
        TQuestion typed = Question(QuestionKind::Typed, 1, {});
        typed.TypedAnswer = ToCp1251("Четыре");
        TQuestion matching = Question(QuestionKind::Matching, 2, {{"Франция", 0}, {"p.gif", 2}});
        matching.LeftCaption = ToCp1251("Страна");
        matching.RightCaption = ToCp1251("Столица");
        matching.LeftCount = 2;
        matching.RightCount = 3;
        matching.RightItems = {"", ToCp1251("Рим"), ToCp1251("Париж"), "r.gif"};
        matching.RightMark = {0, 0, 0, 1};
        // Left item 1 matches right item 2, and left item 2 matches right item 1. Index 0 is
        // unused here, as it is in RightItems and RightMark.
        matching.MatchKey = {0, 2, 1};
        TQuestion ordering = Question(QuestionKind::Ordering, 4, {{"один", 0}, {"два", 0}, {"o.gif", 3}});
        AddTest(s, 1, "Первый тест", {choice, typed, matching, ordering});

        // There are eleven items, so the ordering question holds more than ten.
        TQuestion longOrdering = Question(QuestionKind::Ordering, 3,
                                          {{"a", 0},
                                           {"b", 0},
                                           {"c", 0},
                                           {"d", 0},
                                           {"e", 0},
                                           {"f", 0},
                                           {"g", 0},
                                           {"h", 0},
                                           {"i", 0},
                                           {"j", 0},
                                           {"k", 0}});
        // This choice question has no answers, so no answer is marked right.
        TQuestion empty = Question(QuestionKind::Choice, 1, {});
        TQuestion second = Question(QuestionKind::Typed, 0, {});
        second.TypedAnswer = "4";
        AddTest(s, 2, "Второй тест", {longOrdering, empty, second});
        return s;
    }();
    return store;
}

// This must equal the number of tests that DialogueStore fills. The dialogue fuzzer compares each
// finished record's TestCount with it and bounds TestNo by it.
inline constexpr int DialogueTestCount = 2;
