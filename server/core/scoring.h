#pragma once

#include "clientstructure.h"
#include "teststore.h"

#include <cstdint>
#include <string>

// Judging answers and scoring tests. A question is right or wrong as a whole; a right answer earns
// the question's full weight under the test's setting in force.

/// The weight of a question of this difficulty: EachType[difficulty + 1], and 0 for a difficulty
/// outside 0..4.
int32_t WeightOf(const TTestSett& setting, int32_t difficulty);

/// The number of questions of a test that can be asked: QuestionCount, kept within the capacity and
/// the questions actually held.
int32_t AskableQuestionCount(const TestSlot& test);

/// The sum of the weights of all askable questions under the setting in force.
int32_t MaxPointsOf(const TestSlot& test);

/// Whether an answer came while its time limit held: one that came after the server's own count ran
/// out is never right, whatever the station sent.
enum class AnswerTime { InTime, Late };

/// Judges the answer to the question sent last (QuestionOrder[QuestionPos - 1] of TestNo): adds its
/// weight to Points and counts it in RightAnswers when right, and sets its mark when the points changed.
void JudgeAnswer(TClientStructure& connection, const TestStore& store, const std::string& answerPart,
                 AnswerTime time = AnswerTime::InTime);

/// points * 100 / maxPoints cut toward zero; 0 when maxPoints is 0.
int32_t PercentOf(int32_t points, int32_t maxPoints);

/// The highest grade k from Ball down to 2 whose Sist[k] the percent reaches, else 1.
int32_t GradeOf(int32_t percent, const TTestSett& setting);

/// The ResultMessage of the connection's current test.
std::string ComposeResultOf(const TClientStructure& connection, const TestStore& store);
