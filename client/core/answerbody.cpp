/*
 * Turns the state of the answer controls into answer bodies and echo texts. Per-item vectors are
 * indexed from 0 for item 1, while Numbers arrays are read from index 1 through Limits::MaxItems.
 * Letter turns item numbers into letters for these bodies and texts.
 */
#include "answerbody.h"

#include "cp1251.h"

#include <algorithm>

namespace client {

namespace {

// Maps 1 to 'A' and 2 to 'B'; 0 would give the character before 'A', so callers test for 0 first.
char Letter(int32_t n) {
    return static_cast<char>('A' + n - 1);
}

} // namespace

std::string ChoiceAnswer(const std::vector<bool>& checked) {
    std::string body;
    for (bool c : checked)
        body += c ? '1' : '0';
    return body;
}

std::string CheckedNumbersText(const std::vector<bool>& checked) {
    std::string text;
    for (std::size_t i = 0; i < checked.size(); ++i)
        if (checked[i])
            text += std::to_string(i + 1) + ' ';
    return text;
}

std::string MatchingAnswer(const TQuestion::Numbers& links, int32_t leftCount) {
    std::string body;
    for (int32_t j = 1; j <= leftCount; ++j)
        body += links[j] == 0 ? '0' : Letter(links[j]);
    return body;
}

std::string LinksText(const TQuestion::Numbers& links) {
    std::string text;
    for (int32_t j = 1; j <= Limits::MaxItems; ++j)
        if (links[j] != 0)
            text += Letter(j) + std::to_string(links[j]) + ' ';
    return text;
}

std::string OrderingAnswer(const std::vector<int32_t>& places) {
    std::string body;
    for (int32_t place : places)
        body += place > 0 ? Letter(place) : '*';
    return body;
}

std::string OrderEchoText(const TQuestion& question, const std::vector<int32_t>& places) {
    // Places are given one after another from 1: the echo ends at the first place not given yet.
    std::string text;
    // Stops at the first place missing from places. With places {2, 0, 1}, place 1 is element 3
    // and place 2 is element 1, so the text is "<answer 3>, <answer 1>".
    for (int32_t place = 1;; ++place) {
        const auto found = std::find(places.begin(), places.end(), place);
        if (found == places.end())
            return text;
        const auto element = static_cast<int32_t>(found - places.begin()) + 1;
        if (place > 1)
            text += ", ";
        text += IsPictureMark(question.AnswerMark[element]) ? ToCp1251("рисунок ") + std::to_string(element)
                                                            : question.Answers[element];
    }
}

bool RightItemFree(const TQuestion::Numbers& links, int32_t right) {
    for (int32_t j = 1; j <= Limits::MaxItems; ++j)
        if (links[j] == right)
            return false;
    return true;
}

void UnlinkRight(TQuestion::Numbers& links, int32_t right) {
    // Clears every left item linked to this right item, not just the first one found.
    for (int32_t j = 1; j <= Limits::MaxItems; ++j)
        if (links[j] == right)
            links[j] = 0;
}

} // namespace client
