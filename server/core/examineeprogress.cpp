/*
 * Turns a live-view row and its noted conduct into the texts and flags the view shows. ConductText
 * describes every noted count, but ConductFlagged flags only from the thresholds set in the
 * header. SilenceText builds on LinkDead, and both measure the silence from the row's SinceMs.
 */
#include "examineeprogress.h"

#include <algorithm>

Utf8Text StateText(ExamineeState state, const std::string& lostAt) {
    switch (state) {
    case ExamineeState::Connecting:
        return Utf8Text("подключается");
    case ExamineeState::EnteringName:
        return Utf8Text("вводит имя");
    case ExamineeState::Answering:
        return Utf8Text("отвечает");
    case ExamineeState::Lost:
        // lostAt is taken as UTF-8 bytes.
        return Utf8Text::FromUtf8("связь потеряна с " + lostAt);
    case ExamineeState::AwaitingDecision:
        return Utf8Text("ждёт разрешения");
    case ExamineeState::Finished:
        return Utf8Text("закончил");
    case ExamineeState::Left:
        return Utf8Text("ушёл после результата");
    case ExamineeState::Refused:
        return Utf8Text("не допущен повторно");
    }
    // Only a value outside the listed states reaches this and gets empty text.
    return {};
}

Utf8Text ConductText(const ExamineeConduct& conduct) {
    Utf8Text text;
    if (conduct.EarlyEnds > 0 || conduct.HostEarlyEnds > 0)
        text = "досрочно: " + Utf8Text::Number(conduct.EarlyEnds) +
               " (со станции: " + Utf8Text::Number(conduct.HostEarlyEnds) + ")";
    // The separator is added only when something came before, so a lone retake reads just
    // "повторно".
    if (conduct.Retake)
        text += text.empty() ? Utf8Text("повторно") : Utf8Text("; повторно");
    if (conduct.RefusedResumes > 0)
        text += (text.empty() ? Utf8Text() : Utf8Text("; ")) +
                "неверный токен со станции: " + Utf8Text::Number(conduct.RefusedResumes);
    return text;
}

bool ConductFlagged(const ExamineeConduct& conduct) {
    // One early end or two refused resumes still show in ConductText, but they raise no flag.
    return conduct.EarlyEnds >= RepeatedEarlyEnds || conduct.HostEarlyEnds >= RepeatedEarlyEnds ||
           conduct.Retake || conduct.RefusedResumes >= RepeatedRefusedResumes;
}

bool LinkDead(const ExamineeRow& row, int64_t nowMs) {
    // While answering, SinceMs is the station's last message. Silent from 5000 to 20000 ms, the
    // span reaches 15000 and the link is dead.
    return row.SaysAlive && row.State == ExamineeState::Answering && nowMs - row.SinceMs >= DeadLinkMs;
}

Utf8Text SilenceText(const ExamineeRow& row, int64_t nowMs) {
    if (Gone(row.State) || row.State == ExamineeState::Lost || row.State == ExamineeState::AwaitingDecision)
        return {};
    // Integer division truncates, so 12999 ms shows as "12 с". A SinceMs later than nowMs shows 0.
    const Utf8Text seconds = Utf8Text::Number(std::max<int64_t>(0, (nowMs - row.SinceMs) / 1000)) + " с";
    return LinkDead(row, nowMs) ? "нет связи " + seconds : seconds;
}
