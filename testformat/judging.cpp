/*
 * Hands the judging to the rules of the question's kind.
 */
#include "judging.h"

#include "kindrules.h"

bool IsRightAnswer(const TQuestion& question, const std::string& answerPart, const TItemOrder& itemOrder) {
    return RulesOf(question.Kind).IsRight(question, answerPart, itemOrder);
}
