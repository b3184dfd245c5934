/*
 * Builds the JSON objects the headless run prints as events and decides which examinee rows need
 * one. ExamineeEvent, ConductEvent, TextEvent and CommandEvent each make an object without a time;
 * Stamped adds the UTC time and serialises it as one compact line. RowChanges::Take compares the
 * current rows with those remembered from its previous call, matched by RowIdentity, reports each
 * row as added, changed or removed, and updates its memory as it goes, so each call sees only what
 * moved since the last one.
 */
#include "runevents.h"

#include "cp1251.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

namespace {

// Lowercase names as the events spell them; a value outside the switch yields an empty string.
const char* StateName(ExamineeState state) {
    switch (state) {
    case ExamineeState::Connecting:
        return "connecting";
    case ExamineeState::EnteringName:
        return "entering_name";
    case ExamineeState::Answering:
        return "answering";
    case ExamineeState::Lost:
        return "lost";
    case ExamineeState::AwaitingDecision:
        return "awaiting_decision";
    case ExamineeState::Finished:
        return "finished";
    case ExamineeState::Left:
        return "left";
    case ExamineeState::Refused:
        return "refused";
    }
    return "";
}

const char* ConductName(ConductKind kind) {
    switch (kind) {
    case ConductKind::EarlyEnd:
        return "early_end";
    case ConductKind::LeftAfterResult:
        return "left_after_result";
    case ConductKind::RetakeRefused:
        return "retake_refused";
    }
    return "";
}

// Shared by examinee and conduct events, so both carry the same counters and the ConductFlagged
// verdict computed from them.
void AddConduct(QJsonObject& event, const ExamineeConduct& conduct) {
    event.insert(QStringLiteral("early_ends"), conduct.EarlyEnds);
    event.insert(QStringLiteral("host_early_ends"), conduct.HostEarlyEnds);
    event.insert(QStringLiteral("retake"), conduct.Retake);
    event.insert(QStringLiteral("refused_resumes"), conduct.RefusedResumes);
    event.insert(QStringLiteral("flagged"), ConductFlagged(conduct));
}

// A row as far as it changes by an event of the run.
ExamineeRow Steady(ExamineeRow row) {
    // Seconds left count down by themselves, so they are zeroed before comparing; SinceMs still
    // counts for Lost and AwaitingDecision rows and is zeroed for every other state.
    row.Progress.SecondsLeft = 0;
    if (row.State != ExamineeState::Lost && row.State != ExamineeState::AwaitingDecision)
        row.SinceMs = 0;
    return row;
}

} // namespace

QJsonObject ExamineeEvent(const ExamineeRow& row, const char* change) {
    const ExamineeProgress& p = row.Progress;
    // A row's host is "host - address", the host empty until its lookup answers (or, restored from the
    // journal, ever); a row before the name holds the address alone.
    const std::size_t cut = row.Host.rfind(" - ");
    const std::string address = cut == std::string::npos ? row.Host : row.Host.substr(cut + 3);
    const std::string host = cut == std::string::npos || cut == 0 ? address : row.Host.substr(0, cut);
    QJsonArray results;
    for (const TestOutcome& outcome : p.Results)
        results.append(QJsonObject{{QStringLiteral("percent"), outcome.Percent},
                                   {QStringLiteral("grade"), outcome.Grade}});
    // Name, host and theme are held in Windows-1251 and converted; the address goes through
    // fromStdString, which reads it as UTF-8.
    QJsonObject event{
        {QStringLiteral("event"), QStringLiteral("examinee")},
        {QStringLiteral("change"), QString::fromLatin1(change)},
        {QStringLiteral("id"),
         row.Examinee == ExamineeId::None ? QJsonValue() : QJsonValue(static_cast<qint64>(row.Examinee))},
        {QStringLiteral("name"), Cp1251ToQString(row.Name)},
        {QStringLiteral("host"), Cp1251ToQString(host)},
        {QStringLiteral("address"), QString::fromStdString(address)},
        {QStringLiteral("state"), QString::fromLatin1(StateName(row.State))},
        {QStringLiteral("test"), p.Test},
        {QStringLiteral("tests"), p.Tests},
        {QStringLiteral("theme"), Cp1251ToQString(p.Theme)},
        {QStringLiteral("question"), p.Question},
        {QStringLiteral("questions"), p.Questions},
        {QStringLiteral("answered"), p.Answered},
        {QStringLiteral("time_left_s"), p.SecondsLeft < 0 ? QJsonValue() : QJsonValue(p.SecondsLeft)},
        {QStringLiteral("results"), results},
        {QStringLiteral("resumes"), row.SpeaksResume},
    };
    AddConduct(event, row.Conduct);
    return event;
}

QJsonObject ConductEvent(const ConductRecord& record, const ExamineeConduct& conduct) {
    QJsonObject event{
        {QStringLiteral("event"), QStringLiteral("conduct")},
        {QStringLiteral("what"), QString::fromLatin1(ConductName(record.Kind))},
        {QStringLiteral("name"), Cp1251ToQString(record.Name)},
        {QStringLiteral("address"), QString::fromStdString(record.Address)},
        {QStringLiteral("test"), record.Test},
    };
    AddConduct(event, conduct);
    return event;
}

QJsonObject TextEvent(const char* event, const QString& text) {
    return QJsonObject{{QStringLiteral("event"), QString::fromLatin1(event)}, {QStringLiteral("text"), text}};
}

// A null word becomes a JSON null; the text goes under "text" on success and under "error"
// otherwise, so the key matches done.
QJsonObject CommandEvent(const char* word, bool done, const QString& text) {
    return QJsonObject{
        {QStringLiteral("event"), QStringLiteral("command")},
        {QStringLiteral("command"), word ? QJsonValue(QString::fromLatin1(word)) : QJsonValue()},
        {QStringLiteral("done"), done},
        {done ? QStringLiteral("text") : QStringLiteral("error"), text}};
}

// The event is taken by value, so adding "time" leaves the caller's object untouched; the moment
// is converted to UTC before formatting.
QByteArray Stamped(QJsonObject event, const QDateTime& at) {
    event.insert(QStringLiteral("time"), at.toUTC().toString(Qt::ISODateWithMs));
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

// A row whose identity changes shows as two changes: its old identity removed and its new one
// added.
std::vector<RowChanges::Change> RowChanges::Take(const std::vector<ExamineeRow>& rows,
                                                 const std::function<bool(const ExamineeRow&)>& touched) {
    std::vector<Change> changes;
    // Every identity seen in this call, so the second pass can find remembered rows that are gone.
    std::set<std::pair<ExamineeId, uint64_t>> present;
    for (const ExamineeRow& row : rows) {
        present.insert(RowIdentity(row));
        const auto seen = m_seen.find(RowIdentity(row));
        if (seen == m_seen.end()) {
            changes.push_back({"added", row});
            m_seen.emplace(RowIdentity(row), row);
        } else if (Steady(seen->second) != Steady(row) || (touched && touched(row))) {
            changes.push_back({"changed", row});
            seen->second = row;
        }
    }
    // Removals come after all additions and changes; erase returns the next iterator, which keeps
    // the loop valid while removing.
    for (auto seen = m_seen.begin(); seen != m_seen.end();) {
        if (present.count(seen->first) == 0) {
            changes.push_back({"removed", seen->second});
            seen = m_seen.erase(seen);
        } else {
            ++seen;
        }
    }
    return changes;
}
