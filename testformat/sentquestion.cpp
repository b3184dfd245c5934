/*
 * Builds the message that sends one question to a station. The common fields come straight from
 * the question, and the kind's rules add the items, in itemOrder where the kind uses one.
 */
#include "sentquestion.h"

#include "kindrules.h"
#include "settingline.h"

QuestionMessage MessageOf(const TestSlot& test, const TQuestion& question, const TItemOrder& itemOrder) {
    const std::string directory = DirOfPath(test.TestPath);
    QuestionMessage message;
    message.TextLines = question.TextLines;
    message.HasPicture = question.HasPicture;
    // The path is built even when HasPicture is 0, from the test's directory and the stored name.
    message.Picture = directory + '\\' + question.Picture;
    message.Kind = question.Kind;
    RulesOf(question.Kind).PutInMessage(question, directory, itemOrder, message);
    return message;
}

bool DrawsItemOrder(const TQuestion& question) {
    return RulesOf(question.Kind).DrawsItemOrder;
}

int32_t ShuffledItemCount(const TQuestion& question) {
    return RulesOf(question.Kind).ShuffledItems(question);
}

std::string ComposeQuestionMessage(const TestSlot& test, const TQuestion& question,
                                   const TItemOrder& itemOrder) {
    return ComposeQuestionLine(MessageOf(test, question, itemOrder));
}
