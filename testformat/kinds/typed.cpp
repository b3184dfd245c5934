// Typed answer: the examinee types the continuation, compared with the key.

#include "judging.h"
#include "kindparts.h"

#include "cp1251.h"

namespace {

void Read(TestLines& lines, TQuestion& question, PictureSink&) {
    question.TypedAnswer = lines.Value();
}

void Write(LineWriter& out, const TQuestion& question) {
    out.Text("TYPEDANSWER", question.TypedAnswer);
}

bool IsRight(const TQuestion& question, const std::string& answerPart, const TItemOrder&) {
    return MatchTypedAnswer(answerPart, question.TypedAnswer);
}

// The message ends with the kind: the key stays on the server.
void PutInMessage(const TQuestion&, const std::string&, const TItemOrder&, QuestionMessage&) {}

void Check(const TQuestion& question, int32_t q, TestCheck& result) {
    const Utf8Text why = WhyKeyNeverMatches(question.TypedAnswer);
    if (!why.empty())
        result.faults.push_back({q, QuestionPrefix(q) + why});
}

int32_t NoItems(const TQuestion&) {
    return 0;
}

} // namespace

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

// An answer hits the key only through a part equal to the key as it is compared, so the key typed as it
// stands is right whenever any answer is.
Utf8Text WhyKeyNeverMatches(const std::string& key) {
    if (MatchTypedAnswer(key, key))
        return {};
    return "ответ «" + Cp1251ToUtf8(key) +
           "» не будет засчитан ни одному ученику: сервер делит ответ по запятым на попытки и не "
           "засчитывает пустой";
}

const KindRules TypedRules = {"ввод", false, NoItems, Read, Write, IsRight, PutInMessage, Check};
