#include "headlessrun.h"

#include "cp1251.h"
#include "discovery.h"
#include "exitcodes.h"
#include "runcontroller.h"
#include "stationaddresses.h"
#include "terminal.h"

#include <QCoreApplication>

#include <algorithm>

HeadlessRun::HeadlessRun(RunController& controller, bool json) : m_controller(controller), m_json(json) {
    connect(&controller, &RunController::Happened, this, &HeadlessRun::Take);
    connect(&m_input, &RunInput::CommandGiven, this, &HeadlessRun::Obey);
    if (m_json) {
        // As often as the console's live view reads the run.
        m_events.setInterval(250);
        connect(&m_events, &QTimer::timeout, this, &HeadlessRun::SendExamineeEvents);
        m_events.start();
    }
}

void HeadlessRun::Take(const RunEvent& event) {
    using Kind = RunEvent::Kind;
    const QString line = Cp1251ToQString(event.Line);
    switch (event.What) {
    case Kind::State:
        // A start that failed is told once, on the error output, by LoadFailed.
        if (m_controller.State() == RunController::RunState::Idle)
            return;
        PrintOut(m_json ? QString::fromUtf8(TextEvent("run", event.Text.ToQString()))
                        : event.Text.ToQString());
        return;
    case Kind::LoadFailed:
        PrintErr(event.Text);
        QCoreApplication::exit(ExitCode::CannotStart);
        return;
    case Kind::MissingPictures:
        for (const Utf8Text& path : event.Paths)
            Say(QString::fromUtf8("Нет файла рисунка: %1").arg(path.ToQString()));
        return;
    case Kind::PortsOpened:
        Say(PortsText(m_controller.DialoguePort(), m_controller.PicturePort()));
        Say(StationAddressText(StationAddresses()));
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
        Say(QString::fromUtf8("Участник: %1").arg(line));
        return;
    case Kind::Suspended:
        Say(QString::fromUtf8("Связь потеряна: %1").arg(line));
        return;
    case Kind::Resumed:
        Say(QString::fromUtf8("Связь восстановлена: %1").arg(line));
        return;
    case Kind::ResumeRequested:
        Say(QString::fromUtf8(event.Retake ? "Просит начать заново (уже проходил): %1 со станции %2; allow "
                                             "%3 — разрешить, deny %3 — отказать"
                                           : "Просит продолжить: %1 со станции %2; allow %3 — разрешить, "
                                             "deny %3 — отказать")
                .arg(line, QString::fromStdString(event.Host), Cp1251ToQString(event.Name)));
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
    case Kind::Error:
        PrintErr(event.Text);
        return;
    case Kind::Ended:
        if (m_json)
            SendExamineeEvents();
        QCoreApplication::exit(ExitCode::Done);
        return;
    case Kind::LoadProgress:
    case Kind::HostFound:
    case Kind::Unlisted:
    case Kind::ResumeRequestEnded:
        return;
    }
}

void HeadlessRun::Say(const QString& text) {
    if (m_json)
        PrintOut(QString::fromUtf8(TextEvent("message", text)));
    else
        PrintOut(text);
}

void HeadlessRun::SayConduct(const ConductRecord& record, const ExamineeConduct& conduct) {
    if (m_json) {
        PrintOut(QString::fromUtf8(ConductEvent(record, conduct)));
        return;
    }
    const char* what = record.Kind == ConductKind::EarlyEnd ? "Досрочно завершил тест %1: %2 (%3)"
                       : record.Kind == ConductKind::LeftAfterResult
                           ? "Ушёл после результатов тестов: %1: %2 (%3)"
                           : "Не допущен повторно: %2 (%3)";
    QString line = QString::fromUtf8(what);
    if (record.Kind != ConductKind::RetakeRefused)
        line = line.arg(record.Test);
    line = line.arg(Cp1251ToQString(record.Name), QString::fromStdString(record.Address));
    if (const Utf8Text notes = ConductText(conduct); !notes.empty())
        line += QString::fromUtf8(ConductFlagged(conduct) ? " — внимание: " : " — ") + notes.ToQString();
    PrintOut(line);
}

void HeadlessRun::SendExamineeEvents() {
    for (const RowChanges::Change& change : m_rows.Take(m_controller.ProgressRows()))
        PrintOut(QString::fromUtf8(ExamineeEvent(change.Row, change.What)));
}

void HeadlessRun::Obey(const RunCommand& command) {
    using Kind = RunCommand::Kind;
    switch (command.What) {
    case Kind::Stop:
        ++m_stops;
        ApplyStops();
        return;
    case Kind::Pause:
        m_controller.Pause();
        return;
    case Kind::Continue:
        m_controller.Continue();
        return;
    default:
        break;
    }
    // The examinee is found once, by name: the one a request waits on for allow and deny, the only
    // one listed under the name for the others (two of one name are told apart by nobody).
    const std::vector<RunController::NamedExaminee> named = m_controller.ExamineesNamed(command.Name);
    if (command.What == Kind::Allow || command.What == Kind::Deny) {
        const auto asking = std::find_if(
            named.begin(), named.end(), [](const RunController::NamedExaminee& each) { return each.Asking; });
        if (asking == named.end()) {
            PrintErr(QString::fromUtf8("Никто не просит продолжить тестирование под именем «%1»")
                         .arg(Cp1251ToQString(command.Name)));
            return;
        }
        const bool allow = command.What == Kind::Allow;
        Say(QString::fromUtf8(allow ? "Разрешено продолжить: %1" : "Отказано, начнёт заново: %1")
                .arg(Cp1251ToQString(asking->Line)));
        m_controller.AnswerResumeRequest(asking->Id, allow);
        return;
    }
    if (named.size() != 1) {
        PrintErr(QString::fromUtf8(named.empty() ? "Нет участника с именем «%1»"
                                                 : "Несколько участников с именем «%1»; команда не выполнена")
                     .arg(Cp1251ToQString(command.Name)));
        return;
    }
    if (command.What == Kind::Extend)
        m_controller.AddTime(named.front().Id, command.Minutes);
    else if (command.What == Kind::Finish)
        m_controller.FinishNow(named.front().Id);
    else
        m_controller.Disconnect(named.front().Id);
}

void HeadlessRun::ApplyStops() {
    // Requests made while loading wait for the ports: the stop button appears only then.
    if (m_stops >= 1 && m_controller.State() == RunController::RunState::Running) {
        m_controller.Stop();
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
        if (const int pending = m_controller.PendingLogEntries(); pending > 0)
            PrintErr(QString::fromUtf8("Не записаны в журнал результатов и потеряны: %1").arg(pending));
        m_controller.End();
    }
}

