#pragma once

#include "conduct.h"
#include "examineeprogress.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

// The events of `server run NAME --events json`: one compact JSON object per line, in UTF-8, each
// with "time", when it was printed (ISO 8601 in UTC, milliseconds: "2026-12-17T09:05:00.250Z").

/// {"event":"examinee","change":"added|changed|removed","id":...,"name":...,"host":...,"address":...,
/// "state":...,"test":...,"tests":...,"theme":...,"question":...,"questions":...,"answered":...,
/// "time_left_s":...,"results":[{"percent":...,"grade":...}],"resumes":...,"early_ends":...,
/// "host_early_ends":...,"retake":...,"refused_resumes":...,"flagged":...}; id is the examinee's number (null
/// before the name), host the host name or, until one is known, the address; time_left_s is null when no
/// limit counts.
QJsonObject ExamineeEvent(const ExamineeRow& row, const char* change);
/// {"event":"conduct","what":"early_end|left_after_result|retake_refused","name":...,"address":...,
/// "test":...,"early_ends":...,"host_early_ends":...,"retake":...,"refused_resumes":...,"flagged":...}: test
/// is the test ended early, or the tests whose results were sent; the counts after this record.
QJsonObject ConductEvent(const ConductRecord& record, const ExamineeConduct& conduct);
/// {"event":EVENT,"text":TEXT}: the run's states ("run"), what the run says besides ("message") and
/// its errors ("error").
QJsonObject TextEvent(const char* event, const QString& text);
/// The answer to every line of the input: {"event":"command","command":WORD,"done":true,"text":...}
/// with what was done, or {"event":"command","command":WORD,"done":false,"error":...}; WORD is null for
/// a line that is no command.
QJsonObject CommandEvent(const char* word, bool done, const QString& text);
/// The line of an event printed at the moment.
QByteArray Stamped(QJsonObject event, const QDateTime& at);

/// The rows that came, changed or went since the last call. What changes by itself (the seconds left,
/// the station's last message) is no change; the row's event carries it when something else moves.
class RowChanges {
  public:
    struct Change {
        const char* What; // "added", "changed", "removed"
        ExamineeRow Row;
    };
    /// touched: rows a command has just changed, told even when nothing but their time moved.
    std::vector<Change> Take(const std::vector<ExamineeRow>& rows,
                             const std::function<bool(const ExamineeRow&)>& touched = {});

  private:
    std::map<std::pair<ExamineeId, uint64_t>, ExamineeRow> m_seen; // by RowIdentity
};
