#include "headlessrun.h"

#include "cp1251.h"
#include "discovery.h"
#include "exitcodes.h"
#include "resumerequest.h"
#include "runcontroller.h"
#include "stationaddresses.h"
#include "terminal.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

// Each controller event goes to Take and each parsed input line to Obey; a refused input line is
// answered with a null word. Only in JSON mode does a repeating timer push examinee row changes,
// so text mode prints no rows on its own.
HeadlessRun::HeadlessRun(RunController& controller, bool json) : m_controller(controller), m_json(json) {
    connect(&controller, &RunController::Happened, this, &HeadlessRun::Take);
    connect(&m_input, &RunInput::CommandGiven, this, &HeadlessRun::Obey);
    connect(&m_input, &RunInput::LineRefused, this,
            [this](const QString& why) { Answer(nullptr, false, why); });
    if (m_json) {
        // As often as the console's live view reads the run.
        m_events.setInterval(250);
        connect(&m_events, &QTimer::timeout, this, [this] { SendExamineeEvents(); });
        m_events.start();
    }
}

void HeadlessRun::Take(const RunEvent& event) {
    using Kind = RunEvent::Kind;
    // The examinee's list line is converted from CP1251 once, for the cases that print it.
    const QString line = Cp1251ToQString(event.Line);
    switch (event.What) {
    // State texts are printed only while the run is not Idle.
    case Kind::State:
        // A start that failed is told once, on the error output, by LoadFailed.
        if (m_controller.State() == RunController::RunState::Idle)
            return;
        if (m_json)
            Emit(TextEvent("run", event.Text.ToQString()));
        else
            PrintOut(Printable(event.Text.ToQString()));
        return;
    // The exit code reaches the caller of the event loop once control returns to it; the complaint
    // goes out first.
    case Kind::LoadFailed:
        Complain(event.Text.ToQString());
        QCoreApplication::exit(ExitCode::CannotStart);
        return;
    case Kind::MissingPictures:
        // One line per missing picture file; the load goes on.
        for (const Utf8Text& path : event.Paths)
            Say(QString::fromUtf8("Нет файла рисунка: %1").arg(path.ToQString()));
        return;
    case Kind::PortsOpened:
        Say(PortsText(m_controller.DialoguePort(), m_controller.PicturePort()));
        Say(StationAddressText(StationAddresses()));
        // The discovery line is printed only when the controller reports a nonzero discovery port.
        if (m_controller.DiscoveryPort() != 0)
            Say(QString::fromUtf8("Станции находят сервер сами: UDP-порт %1 и группа %2")
                    .arg(m_controller.DiscoveryPort())
                    .arg(QString::fromLatin1(Discovery::MulticastGroup)));
        Say(QString::fromUtf8("Остановка: Ctrl+C или строка stop; повторно — немедленно"));
        // After the handlers of this event, so the state texts keep their order.
        QTimer::singleShot(0, this, [this] { ApplyStops(); });
        return;
    // One line per examinee event that keeps the examinee listed: the label, then the list line.
    case Kind::Listed:
        Say(QString::fromUtf8("Участник: %1, #%2").arg(line).arg(static_cast<qulonglong>(event.Examinee)));
        return;
    case Kind::Suspended:
        Say(QString::fromUtf8("Связь потеряна: %1").arg(line));
        return;
    case Kind::Resumed:
        Say(QString::fromUtf8("Связь восстановлена: %1").arg(line));
        return;
    case Kind::ResumeRequested:
        // Refused, a station asking to go on starts anew.
        Say(QString::fromUtf8(event.Retake ? "Просит начать заново (уже проходил): %1 со станции %2; allow "
                                             "%3 — разрешить, deny %3 — отказать"
                                           : "Просит продолжить: %1 со станции %2 (%4); allow %3 — "
                                             "продолжить, deny %3 — начать заново")
                .arg(line, QString::fromStdString(event.Host), Cp1251ToQString(event.Name),
                     event.Retake ? QString() : ResumeRequestDetails(event).ToQString()));
        return;
    case Kind::Conduct:
        SayConduct(event.Record, event.Conduct);
        return;
    case Kind::Left:
        Say(QString::fromUtf8("Ушёл, не закончив: %1").arg(line));
        return;
    case Kind::Finished:
        Say(QString::fromUtf8("Закончил: %1; протестировалось %2").arg(line).arg(event.FinishedCount));
        return;
    // An error is reported but, unlike LoadFailed, does not end the process.
    case Kind::Error:
        Complain(event.Text.ToQString());
        return;
    case Kind::OtherServer:
        // The JSON event carries the other server's address and name as fields of their own; text
        // mode prints only the text.
        if (m_json) {
            QJsonObject other = TextEvent("other_server", event.Text.ToQString());
            other.insert(QStringLiteral("address"), QString::fromStdString(event.Host));
            other.insert(QStringLiteral("name"), Cp1251ToQString(event.Name));
            Emit(other);
        } else {
            Say(event.Text.ToQString());
        }
        return;
    case Kind::Ended:
        // A last push of row changes before exiting, so the final state of every row is sent even
        // between timer ticks.
        if (m_json)
            SendExamineeEvents();
        QCoreApplication::exit(ExitCode::Done);
        return;
    // These events print nothing.
    case Kind::LoadProgress:
    case Kind::HostFound:
    case Kind::Unlisted:
    case Kind::ResumeRequestEnded:
        return;
    }
}

// Every JSON event goes to the standard output, stamped with the current UTC time.
void HeadlessRun::Emit(const QJsonObject& event) {
    PrintOut(QString::fromUtf8(Stamped(event, QDateTime::currentDateTimeUtc())));
}

void HeadlessRun::Say(const QString& text) {
    if (m_json)
        Emit(TextEvent("message", text));
    else
        PrintOut(Printable(text));
}

// In text mode errors go to the error output, while Say writes to the standard output.
void HeadlessRun::Complain(const QString& text) {
    if (m_json)
        Emit(TextEvent("error", text));
    else
        PrintErr(Printable(text));
}

// A refused command goes to the error output in text mode; in JSON mode both outcomes are events
// that carry done.
void HeadlessRun::Answer(const char* word, bool done, const QString& text) {
    if (m_json)
        Emit(CommandEvent(word, done, text));
    else if (done)
        PrintOut(Printable(text));
    else
        PrintErr(Printable(text));
}

void HeadlessRun::SayConduct(const ConductRecord& record, const ExamineeConduct& conduct) {
    if (m_json) {
        Emit(ConductEvent(record, conduct));
        return;
    }
    // The retake-refused text has no %1, so the test is not substituted; the following arg call
    // fills the lowest markers left, %2 and %3, with name and address in every form.
    const char* what = record.Kind == ConductKind::EarlyEnd ? "Досрочно завершил тест %1: %2 (%3)"
                       : record.Kind == ConductKind::LeftAfterResult
                           ? "Ушёл после результатов тестов: %1: %2 (%3)"
                           : "Не допущен повторно: %2 (%3)";
    QString line = QString::fromUtf8(what);
    if (record.Kind != ConductKind::RetakeRefused)
        line = line.arg(record.Test);
    line = line.arg(Cp1251ToQString(record.Name), QString::fromStdString(record.Address));
    // Notes are appended only when the conduct gives any, with a warning marker when
    // ConductFlagged holds.
    if (const Utf8Text notes = ConductText(conduct); !notes.empty())
        line += QString::fromUtf8(ConductFlagged(conduct) ? " — внимание: " : " — ") + notes.ToQString();
    PrintOut(Printable(line));
}

// RowChanges works out what changed since the last call; the timer passes an empty predicate, a
// command passes one that marks the rows it just changed.
void HeadlessRun::SendExamineeEvents(const std::function<bool(const ExamineeRow&)>& touched) {
    for (const RowChanges::Change& change : m_rows.Take(m_controller.ProgressRows(), touched))
        Emit(ExamineeEvent(change.Row, change.What));
}

void HeadlessRun::Obey(const RunCommand& command) {
    using Kind = RunCommand::Kind;
    const char* word = CommandWord(command.What);
    switch (command.What) {
    case Kind::Stop:
        // Stops are counted, not applied directly: the first stops taking examinees, the second
        // ends the run, and ApplyStops decides what the current state allows.
        ++m_stops;
        Answer(word, true,
               QString::fromUtf8(m_stops == 1 ? "Остановка: новые участники не принимаются"
                                              : "Остановка: тестирование заканчивается сейчас"));
        ApplyStops();
        return;
    case Kind::Pause:
    case Kind::Continue:
        if (command.What == Kind::Pause)
            m_controller.Pause();
        else
            m_controller.Continue();
        Answer(word, true,
               QString::fromUtf8(command.What == Kind::Pause ? "Пауза для всех участников"
                                                             : "Тестирование продолжается"));
        // Pause and Continue touch everyone, so every row bound to an examinee is marked.
        if (m_json)
            SendExamineeEvents([](const ExamineeRow& row) { return row.Examinee != ExamineeId::None; });
        return;
    default:
        break;
    }
    // Every other command addresses one examinee, by number when given, otherwise by name.
    const QString name = Cp1251ToQString(command.Name);
    const QString number = command.Number ? QString::fromUtf8("№%1").arg(*command.Number) : QString();
    const QString whom = command.Number ? number : QString::fromUtf8("с именем «%1»").arg(name);
    // The examinee is found once: the one a request waits on for allow and deny, the only one under
    // the name (or the number) for the others; namesakes are told apart by their numbers.
    const std::vector<RunController::NamedExaminee> named = Addressed(command);
    const RunController::NamedExaminee* chosen = nullptr;
    // For allow and deny the first examinee with a waiting request is taken, even among several of
    // the same name.
    if (command.What == Kind::Allow || command.What == Kind::Deny) {
        const auto asking = std::find_if(
            named.begin(), named.end(), [](const RunController::NamedExaminee& each) { return each.Asking; });
        if (asking == named.end())
            return Answer(
                word, false,
                command.Number
                    ? QString::fromUtf8("Никто не просит продолжить тестирование участника %1").arg(number)
                    : QString::fromUtf8("Никто не просит продолжить тестирование под именем «%1»").arg(name));
        chosen = &*asking;
    } else if (named.size() == 1) {
        chosen = &named.front();
    } else {
        return Answer(word, false,
                      QString::fromUtf8(named.empty() ? "Нет участника %1"
                                                      : "Несколько участников %1; укажите номер: #N")
                          .arg(whom));
    }
    // The id and line are copied because chosen points into named, a local vector.
    const ExamineeId examinee = chosen->Id;
    const QString line = Cp1251ToQString(chosen->Line);
    if (command.What == Kind::Allow || command.What == Kind::Deny) {
        const bool allow = command.What == Kind::Allow;
        Answer(
            word, true,
            QString::fromUtf8(allow ? "Разрешено продолжить: %1" : "Отказано, начнёт заново: %1").arg(line));
        // The answer is printed before the controller acts, so its own events follow the answer.
        m_controller.AnswerResumeRequest(examinee, allow);
    } else if (command.What == Kind::Extend) {
        m_controller.AddTime(examinee, command.Minutes);
        Answer(word, true, QString::fromUtf8("Добавлено %1 мин.: %2").arg(command.Minutes).arg(line));
    } else if (command.What == Kind::Finish) {
        m_controller.FinishNow(examinee);
        Answer(word, true, QString::fromUtf8("Тестирование завершается: %1").arg(line));
    } else {
        // The remaining command kind disconnects the examinee.
        m_controller.Disconnect(examinee);
        Answer(word, true, QString::fromUtf8("Отключение: %1").arg(line));
    }
    if (m_json)
        SendExamineeEvents([examinee](const ExamineeRow& row) { return row.Examinee == examinee; });
}

// A number is looked up in the roster and yields at most one examinee; an unknown number gives an
// empty list, which Obey reports as no such examinee.
std::vector<RunController::NamedExaminee> HeadlessRun::Addressed(const RunCommand& command) const {
    if (!command.Number)
        return m_controller.ExamineesNamed(command.Name);
    const Roster& roster = m_controller.Examinees();
    const int index = roster.IndexOfExaminee(static_cast<ExamineeId>(*command.Number));
    if (index < 0)
        return {};
    const ExamineeId examinee = roster.ExamineeAt(index);
    // Asking is true when the roster holds a resume request for that examinee.
    return {{examinee, roster.Line(index), roster.RequestFor(examinee).has_value()}};
}

// Called after every stop command and once the ports are open. Example: two stops typed during
// loading leave m_stops at 2; at PortsOpened the first block calls Stop without the waiting
// messages, and if the run is then Stopping the second block ends it at once.
void HeadlessRun::ApplyStops() {
    // Requests made while loading wait for the ports: the stop button appears only then.
    if (m_stops >= 1 && m_controller.State() == RunController::RunState::Running) {
        m_controller.Stop();
        // The waiting counts are told only on the first stop and only if Stop left the run
        // Stopping rather than ended.
        if (m_controller.State() == RunController::RunState::Stopping && m_stops == 1) {
            Say(QString::fromUtf8("Ожидается окончание участников: %1; повторная остановка — немедленно")
                    .arg(m_controller.Examinees().Count()));
            if (const int pending = m_controller.PendingLogEntries(); pending > 0)
                Say(QString::fromUtf8(
                        "Ожидается запись в журнал результатов: %1; повторная остановка — без неё")
                        .arg(pending));
        }
    }
    if (m_stops >= 2 && m_controller.State() == RunController::RunState::Stopping) {
        // Log entries still pending when the run is forced to end are reported as lost.
        if (const int pending = m_controller.PendingLogEntries(); pending > 0)
            Complain(QString::fromUtf8("Не записаны в журнал результатов и потеряны: %1").arg(pending));
        m_controller.End();
    }
}
