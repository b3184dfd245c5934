#include "verbs.h"

#include "apperror.h"
#include "capacities.h"
#include "cp1251.h"
#include "discovery.h"
#include "exitcodes.h"
#include "picturelibrary.h"
#include "reportcommand.h"
#include "resumerequest.h"
#include "runcontroller.h"
#include "runevents.h"
#include "runinput.h"
#include "serverconfig.h"
#include "stationaddresses.h"
#include "storedpath.h"
#include "terminal.h"
#include "testing.h"
#include "testingdraft.h"
#include "testingfile.h"
#include "teststore.h"
#include "textreader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

namespace {

const char* const RunUsage =
    "Использование: server run ИМЯ [--events json]\n"
    "Проводит тестирование WORKDIR/ИМЯ.tss без окна (настройки из ./server.ini), как кнопка\n"
    "«Начать тестирование» консоли, и печатает каждое состояние отдельной строкой.\n"
    "Строка stop на входе, Ctrl+C или SIGTERM — «Завершить тестирование»: новые участники не\n"
    "принимаются, тестирование закончится, когда закончат все участники; повторно — сразу.\n"
    "Когда станция с другого адреса называет имя участника, потерявшего связь, печатается просьба;\n"
    "строка allow ИМЯ разрешает продолжить его тестирование, deny ИМЯ — начать заново.\n"
    "Тестирование, прерванное остановкой сервера, продолжается при новом запуске с тем же ИМЕНЕМ.\n"
    "Команды на входе: pause и continue — пауза для всех; extend ИМЯ МИНУТЫ — добавить время к тесту,\n"
    "который участник проходит (между тестами — к следующему);\n"
    "finish ИМЯ — завершить тестирование участника сейчас; disconnect ИМЯ — отключить.\n"
    "Каждый тест, завершённый досрочно (ответ без «@»), и каждый уход после результата без окончания\n"
    "печатаются отдельной строкой; «внимание» — имя или станция завершили досрочно 2 теста и более или\n"
    "имя уже проходило тестирование. RETAKE в server.ini: allow — такое имя начинает заново, ask —\n"
    "решает экзаменатор (allow ИМЯ, deny ИМЯ), deny — станция отключается после имени.\n"
    "--events json: каждая строка вывода — объект JSON: состояния тестирования (\"run\"), сообщения\n"
    "(\"message\") и каждое изменение участника (\"examinee\": имя, станция, состояние, тест, вопрос,\n"
    "отвечено, оставшееся время, результаты).\n";

const char* const CreateUsage =
    "Использование: server create ИМЯ ТЕСТ[:БЛОК]... [--replace]\n"
    "Составляет тестирование из 1..10 файлов тестов (*.tst) и записывает WORKDIR/ИМЯ.tss.\n"
    "БЛОК — номер блока настроек теста; без него берётся блок по умолчанию (SDEFAULT).\n"
    "Тестирование с таким ИМЕНЕМ, если оно уже есть, заменяется только с --replace; его файлы\n"
    "с результатами сохраняются под именем ИМЯ-ГГГГ-ММ-ДД-ЧЧММ.\n";

// A verb's usage followed by the exit codes, as every --help ends.
Utf8Text Help(const char* usage) {
    return usage + Utf8Text(ExitCode::Help);
}

// The exit of a verb asked for its help (printed), or given arguments it cannot take (the help
// printed as the error); nothing when the verb goes on.
std::optional<int> UsageExit(const QStringList& args, const char* usage, bool argumentsFit) {
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(Help(usage).c_str(), stdout);
        return ExitCode::Done;
    }
    if (!argumentsFit) {
        std::fputs(Help(usage).c_str(), stderr);
        return ExitCode::CannotStart;
    }
    return std::nullopt;
}

ServerConfig ReadConfiguration() {
    const CommandConfig read = ReadCommandConfig();
    if (read.fault)
        PrintErr(*read.fault);
    return read.config;
}

// The testing name as file data; empty (with the reason printed) when it cannot name a testing.
std::string TestingNameOf(const QString& typed) {
    const TestingName name = CheckTestingName(typed);
    if (name.fault)
        PrintErr(*name.fault);
    return name.bytes;
}

/// Prints what the console's state bar and examinee list would show, as lines of text or, with
/// `--events json`, as JSON events with every change of an examinee; turns the commands of the
/// standard input into the console's buttons: the first stop stops taking examinees, the second ends
/// the run at once.
class HeadlessRun : public QObject {
  public:
    HeadlessRun(RunController& controller, bool json);

  private:
    /// A line of text, or a JSON event, for every event of the run the console would show.
    void Take(const RunEvent& event);
    void ApplyStops();
    void Obey(const RunCommand& command);
    /// A line of the run for the terminal, or its "message" event.
    void Say(const QString& text);
    /// A line or a "conduct" event for a test ended early, a leave after a result, a retake refused.
    void SayConduct(const ConductRecord& record, const ExamineeConduct& conduct);
    void SendExamineeEvents();

    RunController& m_controller;
    const bool m_json;
    RunInput m_input;
    RowChanges m_rows;
    QTimer m_events;
    int m_stops = 0;
};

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

// The tests of a testing file into slots 1..n; the number of tests, or nothing when the file cannot
// be used (the reason printed).
std::optional<int> ReadTestingInto(const std::string& path, TestStore& store) {
    int count = 0;
    try {
        count = LoadTesting(store, path, {});
    } catch (const AppError& error) {
        PrintErr(QString::fromUtf8("Файл тестирования %1: %2")
                     .arg(DisplayPath(path), QString::fromUtf8(error.what())));
        return std::nullopt;
    }
    if (count == 0) {
        PrintErr(QString::fromUtf8("В файле тестирования %1 нет ни одного теста").arg(DisplayPath(path)));
        return std::nullopt;
    }
    return count;
}

int RunVerb(const QStringList& args) {
    const bool json =
        args.size() == 3 && args[1] == QLatin1String("--events") && args[2] == QLatin1String("json");
    if (const std::optional<int> exit = UsageExit(args, RunUsage, args.size() == 1 || json))
        return *exit;
    const std::string name = TestingNameOf(args.front());
    if (name.empty())
        return ExitCode::CannotStart;
    const ServerConfig config = ReadConfiguration();
    auto store = std::make_unique<TestStore>();
    const std::optional<int> testCount = ReadTestingInto(TestingFilePath(config, name), *store);
    if (!testCount)
        return ExitCode::CannotStart;

    PictureLibrary pictures;
    RunController controller(*store, pictures, config);
    controller.SetTestingName(name);
    controller.SetFinishedCount(CountLogEntries(ResultsLogPath(config, name), *testCount));
    HeadlessRun run(controller, json);
    controller.OpenPortsOnceLoaded();
    controller.Start(*testCount, false);
    return QCoreApplication::exec();
}

// "path" or "path:block"; a colon followed by anything but digits belongs to the path (C:\a.tst).
std::pair<QString, std::optional<int>> SplitTestArgument(const QString& arg) {
    const qsizetype colon = arg.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && colon + 1 < arg.size()) {
        bool isNumber = false;
        const int block = arg.mid(colon + 1).toInt(&isNumber);
        if (isNumber && arg.at(colon + 1).isDigit())
            return {arg.left(colon), block};
    }
    return {arg, std::nullopt};
}

int CreateVerb(QStringList args) {
    const bool replace = args.removeAll(QStringLiteral("--replace")) > 0;
    if (const std::optional<int> exit = UsageExit(args, CreateUsage, args.size() >= 2))
        return *exit;
    if (args.size() - 1 > Limits::MaxTests) {
        PrintErr(TestLimitText());
        return ExitCode::CannotStart;
    }
    const std::string name = TestingNameOf(args.front());
    if (name.empty())
        return ExitCode::CannotStart;
    const ServerConfig config = ReadConfiguration();
    auto store = std::make_unique<TestStore>();
    TestingDraft draft(*store, config.Key);
    for (const QString& arg : args.mid(1)) {
        const auto [file, block] = SplitTestArgument(arg);
        const std::string path = NativeToStored(QFileInfo(file).absoluteFilePath().toStdString());
        try {
            const TestingDraft::AddedTest added = draft.Add(path, block);
            if (added.HeaderFault)
                PrintErr(MessageAbout(ErrorText::FileError, FileSubject(DisplayPath(path))));
            // A header that cannot be read is reported above and leaves the default block unknown.
            if (block || !added.HeaderFault) {
                if (const std::optional<Utf8Text> missing = draft.MissingBlock(draft.Count()))
                    throw AppError(*missing);
            }
        } catch (const AppError& error) {
            PrintErr(
                QString::fromUtf8("Тест %1: %2").arg(DisplayPath(path), QString::fromUtf8(error.what())));
            return ExitCode::CannotStart;
        }
    }
    const std::string testingPath = TestingFilePath(config, name);
    const bool hasResults = TestingHasResults(config, name);
    if (!replace && (hasResults || FileExists(testingPath))) {
        PrintErr(QString::fromUtf8("Тестирование %1 уже есть; чтобы заменить его, добавьте --replace")
                     .arg(DisplayPath(testingPath)));
        return ExitCode::CannotStart;
    }
    try {
        if (hasResults)
            PrintOut(QString::fromUtf8("Прежнее тестирование с результатами сохранено под именем %1")
                         .arg(Cp1251ToQString(SetTestingAside(config, name, QDateTime::currentDateTime()))));
        SaveTesting(config, name, *store, draft.Count());
    } catch (const AppError& error) {
        PrintErr(QString::fromUtf8("Файл тестирования %1 не записан: %2")
                     .arg(DisplayPath(testingPath), QString::fromUtf8(error.what())));
        return ExitCode::Failed;
    }
    PrintOut(QString::fromUtf8("Записан файл тестирования %1 (тестов: %2)")
                 .arg(DisplayPath(testingPath))
                 .arg(draft.Count()));
    return ExitCode::Done;
}

// The verbs of a loaded protocol take the arguments as UTF-8 text.
int ProtocolVerb(int (*command)(const std::vector<std::string>&, std::ostream&, std::ostream&),
                 const QStringList& args) {
    std::vector<std::string> arguments;
    for (const QString& arg : args)
        arguments.push_back(arg.toStdString());
    return command(arguments, std::cout, std::cerr);
}

} // namespace

std::string ServerUsage() {
    return std::string(
               "Использование:\n"
               "  server                             консоль экзаменатора\n"
               "  server run ИМЯ                     провести тестирование WORKDIR/ИМЯ.tss без окна\n"
               "  server create ИМЯ ТЕСТ[:БЛОК]...   записать тестирование WORKDIR/ИМЯ.tss\n"
               "  server report ИМЯ [параметры]      записать HTML-отчёт о тестировании\n"
               "  server export ИМЯ --format csv|xlsx [параметры]\n"
               "                                     выгрузить результаты и анализ вопросов в таблицу\n"
               "  server --version                   версия программы\n"
               "Подробнее: server КОМАНДА --help\n") +
           ExitCode::Help;
}

int RunHeadlessCommand(const QStringList& args) {
    const QString verb = args.value(0);
    if (verb == QLatin1String("--help") || verb == QLatin1String("-h")) {
        std::fputs(ServerUsage().c_str(), stdout);
        return ExitCode::Done;
    }
    if (verb == QLatin1String("--version")) {
        std::printf("server %s\n", TS_VERSION);
        return ExitCode::Done;
    }
    if (verb == QLatin1String("run"))
        return RunVerb(args.mid(1));
    if (verb == QLatin1String("create"))
        return CreateVerb(args.mid(1));
    if (verb == QLatin1String("report"))
        return ProtocolVerb(RunReportCommand, args.mid(1));
    if (verb == QLatin1String("export"))
        return ProtocolVerb(RunExportCommand, args.mid(1));
    PrintErr(QString::fromUtf8("Неизвестная команда «%1»").arg(verb));
    std::fputs(ServerUsage().c_str(), stderr);
    return ExitCode::CannotStart;
}
