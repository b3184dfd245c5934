#include "examineeprogress.h"

Utf8Text StateText(ExamineeState state, const std::string& lostAt) {
    switch (state) {
    case ExamineeState::Connecting:
        return Utf8Text("подключается");
    case ExamineeState::EnteringName:
        return Utf8Text("вводит имя");
    case ExamineeState::Answering:
        return Utf8Text("отвечает");
    case ExamineeState::Lost:
        return Utf8Text::FromUtf8("связь потеряна с " + lostAt);
    case ExamineeState::AwaitingDecision:
        return Utf8Text("ждёт разрешения");
    case ExamineeState::Finished:
        return Utf8Text("закончил");
    }
    return {};
}
