// Typed answer: the examinee types the continuation, compared with the key.

#include "judging.h"
#include "kindparts.h"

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

void Check(const TQuestion&, int32_t, TestCheck&) {}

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

const KindRules TypedRules = {"ввод", false, NoItems, Read, Write, IsRight, PutInMessage, Check};
