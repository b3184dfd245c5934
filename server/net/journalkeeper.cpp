/*
 * Keeps the journal of one run through the shared appender. Begin either queues a fresh header,
 * replays the journal on disk into a ReplayedRun, or turns the keeper off with a message. Append
 * queues records while the keeper is on, and End queues the removal and remembers the path.
 * Because that removal is only queued, m_removed lets a later Begin on the same path treat the
 * file as absent and start a new journal.
 */
#include "journalkeeper.h"

#include "apperror.h"
#include "storedpath.h"

namespace {
// The journal is read in 1 MiB pieces, so even one of MaxJournalBytes is never held whole.
constexpr std::size_t ReadPiece = std::size_t{1} << 20;
}

std::optional<ReplayedRun> JournalKeeper::Begin(const std::string& path, bool on, const std::string& testing,
                                                const TestStore& store, int testCount, int64_t logSize,
                                                const DialogueClock& clock, const DialogueRules& rules,
                                                QString& message) {
    // Both are stored even when the keeper is off, so Append and End follow this run's setting.
    m_path = path;
    m_on = on;
    if (!m_on)
        return ReplayedRun{};
    const PathKind kind = PathKindAt(path);
    // Every refusal turns the keeper off, so later Append and End queue nothing. The displayed
    // path is appended to the reason.
    const auto refuse = [&](const QString& why) {
        m_on = false;
        message = why + DisplayPath(path);
        return std::optional<ReplayedRun>();
    };
    if (kind == PathKind::Other)
        return refuse(QString::fromUtf8("На месте журнала тестирования не обычный файл (ссылка, папка или "
                                        "канал); тестирование не начато. Уберите его: "));
    // A journal this process removes at the end of a run may still be on the disk: it is not replayed.
    if (kind == PathKind::Nothing || path == m_removed) {
        m_appender.AppendJournal(
            path, ComposeJournalHeader(testCount, logSize, TestsDigest(store, testCount), testing));
        return ReplayedRun{};
    }
    try {
        JournalReplay replay(store, testCount, testing, clock, rules);
        int64_t read = 0;
        // Bytes are counted before each piece is fed, so reading stops as soon as the total passes
        // the limit rather than after the whole file; with the 512 MiB limit, the message names
        // 512.
        const auto feed = [&](std::string_view piece) {
            read += static_cast<int64_t>(piece.size());
            if (read > MaxJournalBytes)
                throw AppError(Utf8Text::FromUtf8("Журнал прерванного тестирования больше " +
                                                  std::to_string(MaxJournalBytes >> 20) +
                                                  " МиБ; тестирование не продолжено. Уберите файл журнала, "
                                                  "чтобы начать тестирование заново."));
            replay.Feed(piece);
        };
        if (!ReadFileInPieces(path, ReadPiece, feed))
            return refuse(QString::fromUtf8("Не удалось прочитать журнал тестирования "));
        ReplayedRun run = replay.Finish();
        // A cut-off last line is only reported: the run is still returned and the keeper stays on.
        if (run.CutOffAtLine)
            message = QString::fromUtf8("Журнал тестирования %1 обрывается на строке %2: её запись прервала "
                                        "остановка сервера, и последний шаг одного экзаменуемого, если он "
                                        "там был, не учтён.")
                          .arg(DisplayPath(path))
                          .arg(run.CutOffAtLine);
        return run;
    } catch (AppError& failure) {
        m_on = false;
        failure.NameSubject(FileSubject(DisplayPath(path)));
        message = failure.Message().ToQString();
        return std::nullopt;
    }
}

JournalKeeper::Ticket JournalKeeper::Append(std::string records) {
    // Empty records cost no write and yield ticket 0.
    if (records.empty() || !m_on)
        return 0;
    return m_appender.AppendJournal(m_path, std::move(records));
}

void JournalKeeper::End() {
    // A second End, or an End after a refusal, queues nothing.
    if (!m_on)
        return;
    m_on = false;
    m_appender.RemoveJournal(m_path);
    m_removed = m_path;
}

QString JournalKeeper::LostText(const QString& path, const QString& error) {
    return QString::fromUtf8("Журнал тестирования %1 не записывается: %2. Тестирование продолжается без "
                             "журнала: если сервер остановится, продолжить его будет нельзя.")
        .arg(path, error);
}
