#include "wire.h"

#include "settingline.h"

#include <algorithm>
#include <initializer_list>

namespace {

void AddItemPair(WireFields& fields, const std::string& directory, const std::string& text, int32_t mark) {
    fields.Add(mark > 0 ? directory + '\\' + text : text);
    fields.Add(mark);
}

// An item number outside 1..11 names no item; it goes out as an empty text item.
void AddItem(WireFields& fields, const std::string& directory, const TQuestion::Items& texts,
             const TQuestion::Numbers& marks, int32_t number) {
    if (number < 1 || number > Limits::MaxItems) {
        AddItemPair(fields, directory, std::string(), 0);
        return;
    }
    const auto i = static_cast<std::size_t>(number);
    AddItemPair(fields, directory, texts[i], marks[i]);
}

void AddColumn(WireFields& fields, const std::string& directory, const TQuestion::Items& texts,
               const TQuestion::Numbers& marks, int32_t storedCount) {
    const int32_t count = UsableItemCount(storedCount);
    fields.Add(count);
    for (int32_t i = 1; i <= count; ++i)
        AddItem(fields, directory, texts, marks, i);
}

} // namespace

int32_t UsableItemCount(int32_t count) {
    return std::clamp<int32_t>(count, 0, Limits::MaxItems);
}

std::string ComposeGreeting() {
    return std::string(Wire::Greeting) + Wire::LineEnd;
}

std::string ComposeThemesReply(const TestStore& store, int testCount) {
    WireFields fields;
    for (int t = 1; t <= std::min(testCount, Limits::MaxTests); ++t)
        fields.Add(store[t].TestTheme);
    return fields.Line();
}

std::string ComposeCountReply(int32_t questionCount, const TTestSett& setting) {
    WireFields fields;
    for (int32_t number : {questionCount, setting.TimeType, setting.TimeNum, setting.ShowQResults})
        fields.Add(number);
    return fields.Line();
}

std::string ComposeQuestionMessage(const TestSlot& test, const TQuestion& question,
                                   const TItemOrder& itemOrder) {
    const std::string directory = DirOfPath(test.TestPath);
    WireFields fields;
    fields.Add(static_cast<int32_t>(question.TextLines.size()));
    for (const std::string& line : question.TextLines)
        fields.Add(line);
    fields.Add(static_cast<int32_t>(question.HasPicture));
    fields.Add(directory + '\\' + question.Picture);
    fields.Add(question.Kind);
    switch (question.Kind) {
    case QuestionKind::Choice:
        AddColumn(fields, directory, question.Answers, question.AnswerMark, question.AnswerCount);
        break;
    case QuestionKind::Matching:
        fields.Add(question.LeftCaption);
        fields.Add(question.RightCaption);
        AddColumn(fields, directory, question.Answers, question.AnswerMark, question.LeftCount);
        AddColumn(fields, directory, question.RightItems, question.RightMark, question.RightCount);
        break;
    case QuestionKind::Ordering: {
        const int32_t count = UsableItemCount(question.AnswerCount);
        fields.Add(count);
        for (int32_t place = 1; place <= count; ++place)
            AddItem(fields, directory, question.Answers, question.AnswerMark,
                    itemOrder[static_cast<std::size_t>(place)]);
        break;
    }
    default:
        break;
    }
    return fields.Line();
}

std::string ComposeResultMessage(int32_t points, int32_t maxPoints, int32_t rightAnswers, int32_t grade,
                                 int32_t gradeCount, int32_t questionCount) {
    WireFields fields;
    for (int32_t number : {points, maxPoints, rightAnswers, grade, gradeCount, questionCount})
        fields.Add(number);
    return fields.Line();
}

std::string ComposeResumeHello() {
    return std::string(WireResume::Hello) + Wire::LineEnd;
}

std::string ComposeResumeToken(const std::string& token) {
    WireFields fields;
    fields.Add(WireResume::Token);
    fields.Add(token);
    return fields.Line();
}

std::string ComposeResumed(int32_t stage, int32_t test, int32_t questionsSent, int32_t secondsLeft,
                           int32_t questionCount, const TTestSett& setting) {
    WireFields fields;
    fields.Add(WireResume::Resumed);
    for (int32_t number : {stage, test, questionsSent, secondsLeft, questionCount, setting.TimeType,
                           setting.TimeNum, setting.ShowQResults})
        fields.Add(number);
    return fields.Line();
}

std::string ComposeResumePending() {
    return std::string(WireResume::Pending) + Wire::LineEnd;
}

std::string ComposeResumeRefused() {
    return std::string(WireResume::Refused) + Wire::LineEnd;
}

std::string ComposeControlTime(int32_t secondsLeft) {
    WireFields fields;
    fields.Add(WireControl::Time);
    fields.Add(secondsLeft);
    return fields.Line();
}

std::string ComposeControlPause() {
    return std::string(WireControl::Pause) + Wire::LineEnd;
}

std::string ComposeControlContinue() {
    return std::string(WireControl::Continue) + Wire::LineEnd;
}

std::string ComposeVerdict(bool right) {
    return std::string(WireVerdict::Verdict) + Wire::FieldSeparator + (right ? "1" : "0") + Wire::LineEnd;
}

std::string ComposeControlFinish() {
    return std::string(WireControl::Finish) + Wire::LineEnd;
}
