#include "scoring.h"

#include "settingline.h"

#include <algorithm>
#include <limits>

namespace {

int32_t Saturated(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Character i (from 1) of the answer, as its byte value less base, must equal expected(i) for every
// i up to count. A missing character matches nothing.
template <typename Expected>
bool CharactersMatch(const std::string& answer, int32_t count, int32_t base, Expected expected) {
    if (answer.size() < static_cast<std::size_t>(count))
        return false;
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t value = static_cast<unsigned char>(answer[static_cast<std::size_t>(i - 1)]) - base;
        if (value != expected(static_cast<std::size_t>(i)))
            return false;
    }
    return true;
}

bool InItemRange(int32_t number) {
    return number >= 1 && number <= Limits::MaxItems;
}

} // namespace

int32_t WeightOf(const TTestSett& setting, int32_t difficulty) {
    if (difficulty < 0 || difficulty >= Limits::DifficultyLevels)
        return 0;
    return setting.EachType[static_cast<std::size_t>(difficulty + 1)];
}

int32_t AskableQuestionCount(const TestSlot& test) {
    const auto held = static_cast<int32_t>(std::max<std::size_t>(test.Questions.size(), 1) - 1);
    return std::clamp<int32_t>(test.QuestionCount, 0, std::min<int32_t>(held, Limits::MaxQuestions));
}

int32_t MaxPointsOf(const TestSlot& test) {
    const TTestSett& setting = test.SettingInForce();
    int64_t sum = 0;
    for (int32_t q = 1; q <= AskableQuestionCount(test); ++q)
        sum += WeightOf(setting, test.Questions[static_cast<std::size_t>(q)].Difficulty);
    return Saturated(sum);
}

bool MatchTypedAnswer(const std::string& answer, const std::string& key) {
    const std::string wanted = UpCaseCyrText(TrimBlanks(key));
    std::string rest = UpCaseCyrText(TrimBlanks(answer));
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        if (TrimBlanks(rest.substr(0, comma)) == wanted)
            return true;
        rest = comma == std::string::npos ? std::string() : TrimBlanks(rest.substr(comma + 1));
    }
    return false;
}

bool IsRightAnswer(const TQuestion& question, const std::string& answerPart, const TItemOrder& itemOrder) {
    switch (question.Kind) {
    case QuestionKind::Choice:
        return CharactersMatch(answerPart, UsableItemCount(question.AnswerCount), '0',
                               [&](std::size_t i) { return int32_t{question.Correct[i]}; });
    case QuestionKind::Typed:
        return MatchTypedAnswer(answerPart, question.TypedAnswer);
    case QuestionKind::Matching:
        return CharactersMatch(answerPart, UsableItemCount(question.LeftCount), '@',
                               [&](std::size_t i) { return question.MatchKey[i]; });
    case QuestionKind::Ordering:
        // An item number out of range stands for no item and matches no character.
        return CharactersMatch(answerPart, UsableItemCount(question.AnswerCount), '@', [&](std::size_t i) {
            const int32_t item = itemOrder[i];
            return InItemRange(item) ? question.OrderKey[static_cast<std::size_t>(item)]
                                     : std::numeric_limits<int32_t>::min();
        });
    default:
        return false;
    }
}

void JudgeAnswer(TClientStructure& connection, const TestStore& store, const std::string& answerPart) {
    const int32_t t = connection.TestNo;
    const int32_t place = connection.QuestionPos - 1;
    if (t < 1 || t > Limits::MaxTests || place < 1 || place > Limits::MaxQuestions)
        return;
    const TestSlot& test = store[t];
    const int32_t q = connection.QuestionOrder[static_cast<std::size_t>(place)];
    if (q < 1 || q > AskableQuestionCount(test))
        return;

    const auto ti = static_cast<std::size_t>(t);
    const auto qi = static_cast<std::size_t>(q);
    const TQuestion& question = test.Questions[qi];
    const int32_t before = connection.Points[ti];
    connection.Marks[ti][qi] = 0;
    if (IsRightAnswer(question, answerPart, connection.ItemOrder)) {
        connection.Points[ti] =
            Saturated(int64_t{before} + WeightOf(test.SettingInForce(), question.Difficulty));
        ++connection.RightAnswers;
    }
    if (connection.Points[ti] != before)
        connection.Marks[ti][qi] = 1;
}

int32_t PercentOf(int32_t points, int32_t maxPoints) {
    if (maxPoints == 0)
        return 0;
    return Saturated(int64_t{points} * 100 / maxPoints);
}

int32_t GradeOf(int32_t percent, const TTestSett& setting) {
    for (int32_t k = std::min<int32_t>(setting.Ball, Limits::MaxGrades); k >= 2; --k)
        if (percent >= setting.Sist[static_cast<std::size_t>(k)])
            return k;
    return 1;
}

std::string ComposeResultOf(const TClientStructure& connection, const TestStore& store) {
    const int32_t t = std::clamp<int32_t>(connection.TestNo, 1, Limits::MaxTests);
    const TestSlot& test = store[t];
    const TTestSett& setting = test.SettingInForce();
    const int32_t points = connection.Points[static_cast<std::size_t>(t)];
    const int32_t grade = GradeOf(PercentOf(points, connection.MaxPoints), setting);
    return ComposeResultMessage(points, connection.MaxPoints, connection.RightAnswers, grade, setting.Ball,
                                AskableQuestionCount(test));
}
