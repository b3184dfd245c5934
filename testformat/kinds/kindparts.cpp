/*
 * Shared helpers for the question kinds whose items carry a mark: reading them from test lines,
 * writing them back, putting them into a station message, and checking their texts. Items and
 * marks live in 1-based arrays. ReadMarkedItems fills them and returns the count, which
 * WriteItems, PutColumn and CheckItems then take as their bound. PutColumn walks the message
 * places 1..count and has PutItem resolve each place to a stored item, so the message holds the
 * items in the order they were arranged for the station.
 */
#include "kindparts.h"

#include "cp1251.h"
#include "settingline.h"

namespace {

// A marked item: the value's first byte minus '0' is its mark number; above 0 the rest of the value
// names a picture. The rest is not trimmed again, so a blank after the mark stays.
void ReadMarkedItem(TestLines& lines, std::string& text, int32_t& mark, PictureSink& pictures,
                    const char* what, int32_t item) {
    const std::string_view value = lines.Value();
    // An empty value is passed to Fail, with wording that tells a file that ended apart from a
    // blank line.
    if (value.empty())
        lines.Fail(ErrorText::RangeCheck, Utf8Text(what) + " " + Utf8Text::Number(item) +
                                              (lines.PastEnd() ? Utf8Text(": файл кончился")
                                                               : ": пустая строка, а нужна метка (0 — текст, "
                                                                 "1..9 — рисунок) и текст"));
    // The byte is read as unsigned first, so a Windows-1251 letter such as 0xC0 gives 192 - 48 =
    // 144, not a negative mark. For the value "2pic.bmp", the mark is 2 and the text is "pic.bmp".
    mark = static_cast<unsigned char>(value[0]) - '0';
    text.assign(value.substr(1));
    // Only a positive mark registers the text as a picture name. Mark 0 leaves it as plain text.
    if (mark > 0)
        pictures.Register(text);
}

} // namespace

int32_t ReadMarkedItems(TestLines& lines, TQuestion::Items& texts, TQuestion::Numbers& marks,
                        PictureSink& pictures, const char* count, const char* item) {
    // The count read goes through WithinLimit with the bounds 0 and Limits::MaxItems before it
    // drives the loop. The loop then fills indexes 1..n.
    const int32_t n = lines.WithinLimit(lines.Int(count), 0, Limits::MaxItems, count);
    for (int32_t i = 1; i <= n; ++i)
        ReadMarkedItem(lines, texts[static_cast<std::size_t>(i)], marks[static_cast<std::size_t>(i)],
                       pictures, item, i);
    return n;
}

void WriteItems(LineWriter& out, std::string_view countKey, std::string_view key, int32_t count,
                const TQuestion::Items& items, const TQuestion::Numbers& marks) {
    // The count is written ahead of the items, so a reader knows how many lines follow.
    out.Number(countKey, count);
    for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i)
        out.Marked(key, marks[i], items[i]);
}

void PutItem(const std::string& directory, const TQuestion::Items& storedTexts,
             const TQuestion::Numbers& storedMarks, int32_t number, QuestionMessage::Items& texts,
             QuestionMessage::Numbers& marks, int32_t place) {
    const auto at = static_cast<std::size_t>(place);
    // A number outside 1..Limits::MaxItems leaves an empty text and mark 0 at that place, rather
    // than reading outside the stored arrays.
    if (number < 1 || number > Limits::MaxItems) {
        texts[at].clear();
        marks[at] = 0;
        return;
    }
    const auto i = static_cast<std::size_t>(number);
    marks[at] = storedMarks[i];
    // A picture item's text becomes a path under directory, joined with a backslash: directory
    // "D:\t" and item "a.bmp" give "D:\t\a.bmp". Other items keep their stored text.
    texts[at] = IsPictureMark(storedMarks[i]) ? directory + '\\' + storedTexts[i] : storedTexts[i];
}

int32_t PutColumn(const std::string& directory, const TQuestion::Items& storedTexts,
                  const TQuestion::Numbers& storedMarks, int32_t storedCount, const TItemOrder& order,
                  QuestionMessage::Items& texts, QuestionMessage::Numbers& marks) {
    // The count comes from UsableItemCount, not straight from storedCount. It is returned so the
    // caller can store it as the message's count.
    const int32_t count = UsableItemCount(storedCount);
    for (int32_t place = 1; place <= count; ++place)
        PutItem(directory, storedTexts, storedMarks, ShownItem(order, static_cast<std::size_t>(place)), texts,
                marks, place);
    return count;
}

// Question 7 gives "вопрос 7: ". The findings below start with this prefix.
Utf8Text QuestionPrefix(int32_t question) {
    return "вопрос " + Utf8Text::Number(question) + ": ";
}

void CheckWireText(const std::string& text, int32_t question, std::vector<CheckFinding>& faults) {
    // One finding is made however many '|', CR or LF characters the text holds. A question number
    // of 0 or below switches the prefix to the topic's.
    if (text.find_first_of("|\r\n") != std::string::npos)
        faults.push_back({question, (question > 0 ? QuestionPrefix(question) : Utf8Text("тема: ")) +
                                        "знак «|» или перевод строки в тексте, который уходит на станцию: «" +
                                        Cp1251ToUtf8(text) + "»"});
}

// Each item 1..count is checked both for those characters and for being blank, so one item can
// give two findings.
void CheckItems(const TQuestion::Items& items, int32_t count, int32_t question, const char* noun,
                std::vector<CheckFinding>& faults) {
    for (int32_t i = 1; i <= count; ++i) {
        const std::string& item = items[static_cast<std::size_t>(i)];
        CheckWireText(item, question, faults);
        // An item made only of blanks counts as empty: "  " as the second answer gives "ответ 2
        // пуст".
        if (TrimBlanks(item).empty())
            faults.push_back(
                {question, QuestionPrefix(question) + noun + " " + Utf8Text::Number(i) + " пуст"});
    }
}
