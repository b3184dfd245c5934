/*
 * Judges answers and turns points into a percentage, a grade and a result message, all under the
 * setting in force of the test concerned. MaxPointsOf and JudgeAnswer both walk only the askable
 * questions, numbered from 1, so the points earned can never exceed the maximum. Every sum is
 * taken in 64 bits and saturated to 32, so a huge weight caps at the int32 limit instead of
 * wrapping. ComposeResultOf chains PercentOf and GradeOf over the connection's own Points and
 * MaxPoints.
 */
#include "scoring.h"

#include "judging.h"
#include "wire.h"

#include <algorithm>
#include <limits>

namespace {

// Clamps instead of wrapping: 3000000000 becomes 2147483647 and -3000000000 becomes -2147483648.
int32_t Saturated(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

int32_t WeightOf(const TTestSett& setting, int32_t difficulty) {
    if (difficulty < 0 || difficulty >= Limits::DifficultyLevels)
        return 0;
    // EachType is indexed from 1, so difficulty 0 reads EachType[1].
    return setting.EachType[static_cast<std::size_t>(difficulty + 1)];
}

int32_t AskableQuestionCount(const TestSlot& test) {
    // Questions[0] is never asked, so the held count is size - 1; the max with 1 keeps an empty
    // vector from underflowing. With 11 entries and QuestionCount 12, the result is 10.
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

namespace {

// The question sent last, by its number in the test; 0 when the record names none.
int32_t QuestionSentLast(const TClientStructure& connection, const TestStore& store) {
    const int32_t t = connection.TestNo;
    // QuestionPos already points past the question sent, so the one being answered sits one place
    // back: QuestionPos 3 reads QuestionOrder[2].
    const int32_t place = connection.QuestionPos - 1;
    if (t < 1 || t > Limits::MaxTests || place < 1 || place > Limits::MaxQuestions)
        return 0;
    const int32_t q = connection.QuestionOrder[static_cast<std::size_t>(place)];
    // A question number beyond the askable ones is refused here, so later indexing into Questions
    // stays in range.
    return q >= 1 && q <= AskableQuestionCount(store[t]) ? q : 0;
}

} // namespace

void JudgeAnswer(TClientStructure& connection, const TestStore& store, const std::string& answerPart,
                 AnswerTime time) {
    const int32_t q = QuestionSentLast(connection, store);
    if (q == 0)
        return;
    const TestSlot& test = store[connection.TestNo];
    const auto ti = static_cast<std::size_t>(connection.TestNo);
    const auto qi = static_cast<std::size_t>(q);
    const TQuestion& question = test.Questions[qi];
    const int32_t before = connection.Points[ti];
    // The mark is cleared first, so judging the same question again drops an earlier mark. A right
    // answer of weight 0 counts in RightAnswers but leaves the mark unset.
    connection.Marks[ti][qi] = false;
    if (time == AnswerTime::InTime && IsRightAnswer(question, answerPart, connection.ItemOrder)) {
        connection.Points[ti] =
            Saturated(int64_t{before} + WeightOf(test.SettingInForce(), question.Difficulty));
        ++connection.RightAnswers;
    }
    if (connection.Points[ti] != before)
        connection.Marks[ti][qi] = true;
}

int32_t PercentOf(int32_t points, int32_t maxPoints) {
    if (maxPoints == 0)
        return 0;
    // The product is taken in 64 bits and cut toward zero: 7 points of 9 give 700 / 9 = 77.
    return Saturated(int64_t{points} * 100 / maxPoints);
}

int32_t GradeOf(int32_t percent, const TTestSett& setting) {
    // Scans from the top grade down, and the first threshold reached wins. With Ball 5, Sist[5] 90
    // and Sist[4] 75, a percent of 80 gives grade 4.
    for (int32_t k = std::min<int32_t>(setting.Ball, Limits::MaxGrades); k >= 2; --k)
        if (percent >= setting.Sist[static_cast<std::size_t>(k)])
            return k;
    return 1;
}

std::string ComposeResultOf(const TClientStructure& connection, const TestStore& store) {
    // An out-of-range TestNo is clamped so that a slot is always read.
    const int32_t t = std::clamp<int32_t>(connection.TestNo, 1, Limits::MaxTests);
    const TestSlot& test = store[t];
    const TTestSett& setting = test.SettingInForce();
    const int32_t points = connection.Points[static_cast<std::size_t>(t)];
    const int32_t grade = GradeOf(PercentOf(points, connection.MaxPoints), setting);
    return ComposeResultMessage(points, connection.MaxPoints, connection.RightAnswers, grade, setting.Ball,
                                AskableQuestionCount(test));
}
