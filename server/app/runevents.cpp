#include "runevents.h"

#include "cp1251.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

namespace {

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

void AddConduct(QJsonObject& event, const ExamineeConduct& conduct) {
    event.insert(QStringLiteral("early_ends"), conduct.EarlyEnds);
    event.insert(QStringLiteral("host_early_ends"), conduct.HostEarlyEnds);
    event.insert(QStringLiteral("retake"), conduct.Retake);
    event.insert(QStringLiteral("flagged"), ConductFlagged(conduct));
}

// A row as far as it changes by an event of the run.
ExamineeRow Steady(ExamineeRow row) {
    row.Progress.SecondsLeft = 0;
    if (row.State != ExamineeState::Lost && row.State != ExamineeState::AwaitingDecision)
        row.SinceMs = 0;
    return row;
}

} // namespace

QByteArray ExamineeEvent(const ExamineeRow& row, const char* change) {
    const ExamineeProgress& p = row.Progress;
    QJsonArray results;
    for (const TestOutcome& outcome : p.Results)
        results.append(QJsonObject{{QStringLiteral("percent"), outcome.Percent},
                                   {QStringLiteral("grade"), outcome.Grade}});
    QJsonObject event{
        {QStringLiteral("event"), QStringLiteral("examinee")},
        {QStringLiteral("change"), QString::fromLatin1(change)},
        {QStringLiteral("name"), Cp1251ToQString(row.Name)},
        {QStringLiteral("host"), Cp1251ToQString(row.Host)},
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
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

QByteArray ConductEvent(const ConductRecord& record, const ExamineeConduct& conduct) {
    QJsonObject event{
        {QStringLiteral("event"), QStringLiteral("conduct")},
        {QStringLiteral("what"), QString::fromLatin1(ConductName(record.Kind))},
        {QStringLiteral("name"), Cp1251ToQString(record.Name)},
        {QStringLiteral("address"), QString::fromStdString(record.Address)},
        {QStringLiteral("test"), record.Test},
    };
    AddConduct(event, conduct);
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

QByteArray TextEvent(const char* event, const QString& text) {
    return QJsonDocument(QJsonObject{{QStringLiteral("event"), QString::fromLatin1(event)},
                                     {QStringLiteral("text"), text}})
        .toJson(QJsonDocument::Compact);
}

std::vector<RowChanges::Change> RowChanges::Take(const std::vector<ExamineeRow>& rows) {
    std::vector<Change> changes;
    std::set<std::pair<ExamineeId, uint64_t>> present;
    for (const ExamineeRow& row : rows) {
        present.insert(RowIdentity(row));
        const auto seen = m_seen.find(RowIdentity(row));
        if (seen == m_seen.end()) {
            changes.push_back({"added", row});
            m_seen.emplace(RowIdentity(row), row);
        } else if (Steady(seen->second) != Steady(row)) {
            changes.push_back({"changed", row});
            seen->second = row;
        }
    }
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
