#pragma once

#include "conduct.h"
#include "examineeprogress.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>
#include <vector>

// The events of `server run NAME --events json`: one compact JSON object per line, in UTF-8.

/// {"event":"examinee","change":"added|changed|removed","name":...,"host":...,"state":...,"test":...,
/// "tests":...,"theme":...,"question":...,"questions":...,"answered":...,"time_left_s":...,
/// "results":[{"percent":...,"grade":...}],"resumes":...,"early_ends":...,"host_early_ends":...,
/// "retake":...,"flagged":...}; time_left_s is null when no limit counts.
QByteArray ExamineeEvent(const ExamineeRow& row, const char* change);
/// {"event":"conduct","what":"early_end|left_after_result|retake_refused","name":...,"address":...,
/// "test":...,"early_ends":...,"host_early_ends":...,"retake":...,"flagged":...}: test is the test ended
/// early, or the tests whose results were sent; the counts after this record.
QByteArray ConductEvent(const ConductRecord& record, const ExamineeConduct& conduct);
/// {"event":EVENT,"text":TEXT}: the run's states ("run") and what the run says besides ("message").
QByteArray TextEvent(const char* event, const QString& text);

/// The rows that came, changed or went since the last call. What changes by itself (the seconds left,
/// the station's last message) is no change; the row's event carries it when something else moves.
class RowChanges {
  public:
    struct Change {
        const char* What; // "added", "changed", "removed"
        ExamineeRow Row;
    };
    std::vector<Change> Take(const std::vector<ExamineeRow>& rows);

  private:
    std::map<std::pair<ExamineeId, uint64_t>, ExamineeRow> m_seen; // by RowIdentity
};
