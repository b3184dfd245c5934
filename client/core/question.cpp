/*
 * Converts a parsed question message into the station's TQuestion, moving texts and item arrays
 * out of the parsed form and copying counts and marks.
 */
#include "question.h"

#include <utility>

namespace client {

void ParseQuestion(std::string message, TQuestion& question, std::vector<std::string>& pictureNames) {
    QuestionMessage parsed = ParseQuestionLine(std::move(message));
    // Picture names are taken before the moves below empty the parsed fields.
    pictureNames = PicturesOf(parsed);
    question.TextLines.clear();
    for (std::string& line : parsed.TextLines)
        question.TextLines.push_back(std::move(line) + "\r\n");
    question.Kind = parsed.Kind.Known();
    // Any nonzero flag means the question has a picture.
    question.HasPicture = parsed.HasPicture != 0;
    question.QuestionPicture = std::move(parsed.Picture);
    question.AnswerCount = parsed.AnswerCount;
    question.Answers = std::move(parsed.Answers);
    question.AnswerMark = parsed.AnswerMark;
    question.LeftCaption = std::move(parsed.LeftCaption);
    question.RightCaption = std::move(parsed.RightCaption);
    question.LeftCount = parsed.LeftCount;
    question.RightCount = parsed.RightCount;
    question.RightItems = std::move(parsed.RightItems);
    question.RightMark = parsed.RightMark;
}

} // namespace client
