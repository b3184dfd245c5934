#include "sentquestion.h"

#include "settingline.h"
#include "wirecontract.h"

#include <algorithm>
#include <optional>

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

std::string ComposeQuestionMessage(const TestSlot& test, const TQuestion& question,
                                   const TItemOrder& itemOrder) {
    const std::string directory = DirOfPath(test.TestPath);
    WireFields fields;
    fields.Add(static_cast<int32_t>(question.TextLines.size()));
    for (const std::string& line : question.TextLines)
        fields.Add(line);
    fields.Add(static_cast<int32_t>(question.HasPicture));
    fields.Add(directory + '\\' + question.Picture);
    fields.Add(question.Kind.Number());
    const std::optional<QuestionKind> kind = question.Kind.Known();
    if (!kind)
        return fields.Line();
    switch (*kind) {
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
    case QuestionKind::Typed:
        break;
    }
    return fields.Line();
}
