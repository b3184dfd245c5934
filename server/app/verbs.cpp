/*
 * Implements the program's command-line verbs that run without a window. RunHeadlessCommand picks
 * a verb by the first argument and passes the rest to RunVerb, CreateVerb or, for report and
 * export, to a protocol command through ProtocolVerb. RunVerb and CreateVerb follow the same
 * order: UsageExit settles --help and arguments that do not fit, TestingNameOf checks the name,
 * and ReadConfiguration loads ./server.ini. Then run loads the testing, starts a RunController and
 * drives the event loop, while create builds a TestingDraft test by test and saves it. Each path
 * returns an ExitCode value, and every failure is printed before it returns.
 */
#include "verbs.h"

#include "apperror.h"
#include "capacities.h"
#include "cp1251.h"
#include "discovery.h"
#include "exitcodes.h"
#include "headlessrun.h"
#include "picturelibrary.h"
#include "reportcommand.h"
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

// The run verb's help. UsageExit prints it with the exit codes appended by Help, to standard
// output on --help or to standard error when the arguments do not fit.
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
    "Вместо ИМЕНИ — #N, номер участника из строки «Участник:» (тёзки и имена с пробелами по краям).\n"
    "Каждая команда получает ответ: что сделано (на выходе) или что не так (в выводе ошибок).\n"
    "Каждый тест, завершённый досрочно (ответ без «@»), и каждый уход после результата без окончания\n"
    "печатаются отдельной строкой; «внимание» — имя или станция завершили досрочно 2 теста и более или\n"
    "имя уже проходило тестирование. RETAKE в server.ini: allow — такое имя начинает заново, ask —\n"
    "решает экзаменатор (allow ИМЯ, deny ИМЯ), deny — станция отключается после имени.\n"
    "--events json: каждая строка вывода — объект JSON со временем (\"time\"): состояния тестирования\n"
    "(\"run\"), сообщения (\"message\"), ошибки (\"error\"), ответ на каждую команду (\"command\"),\n"
    "другой сервер с тем же именем (\"other_server\") и каждое изменение участника (\"examinee\": номер,\n"
    "имя, станция, адрес, состояние, тест, вопрос, отвечено, оставшееся время, результаты).\n";

// The create verb's help, printed the same way by UsageExit.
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
    // Help is looked for anywhere in the arguments and before the fit check, so "run NAME extra
    // --help" still prints the help and exits with Done.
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

// A faulty server.ini is only printed here. The caller goes on with the settings that
// ReadCommandConfig kept.
ServerConfig ReadConfiguration() {
    const CommandConfig read = ReadCommandConfig();
    if (read.fault)
        PrintErr(*read.fault);
    return read.config;
}

// The testing name as file data; empty (with the reason printed) when it cannot name a testing.
std::string TestingNameOf(const QString& typed) {
    // Callers take the empty result as the failure and stop with CannotStart.
    const TestingName name = CheckTestingName(typed);
    if (name.fault)
        PrintErr(*name.fault);
    return name.bytes;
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
    // A file that loads but holds no test is refused as well, since there would be nothing to run.
    if (count == 0) {
        PrintErr(QString::fromUtf8("В файле тестирования %1 нет ни одного теста").arg(DisplayPath(path)));
        return std::nullopt;
    }
    return count;
}

int RunVerb(const QStringList& args) {
    // The options count only in the exact form "NAME --events json". Any other second argument
    // makes the arguments not fit, so run then prints its help as an error.
    const bool json =
        args.size() == 3 && args[1] == QLatin1String("--events") && args[2] == QLatin1String("json");
    if (const std::optional<int> exit = UsageExit(args, RunUsage, args.size() == 1 || json))
        return *exit;
    const std::string name = TestingNameOf(args.front());
    if (name.empty())
        return ExitCode::CannotStart;
    // A fault in server.ini does not stop the run; it goes on with what was read.
    const ServerConfig config = ReadConfiguration();
    // The store is owned here and outlives the controller and run below, which take it by
    // reference.
    auto store = std::make_unique<TestStore>();
    const std::optional<int> testCount = ReadTestingInto(TestingFilePath(config, name), *store);
    if (!testCount)
        return ExitCode::CannotStart;

    PictureLibrary pictures;
    RunController controller(*store, pictures, config);
    controller.SetTestingName(name);
    // The results log already written under this name is counted, against the number of tests,
    // into the controller before it starts.
    controller.SetFinishedCount(CountLogEntries(ResultsLogPath(config, name), *testCount));
    // The state printer is made before the ports open and Start is called, and it stays on the
    // stack until exec returns.
    HeadlessRun run(controller, json);
    controller.OpenPortsOnceLoaded();
    controller.Start(*testCount, false);
    // Blocks in the event loop until it quits; the value the loop quits with becomes the verb's
    // exit code.
    return QCoreApplication::exec();
}

// "path" or "path:block"; a colon followed by anything but digits belongs to the path (C:\a.tst).
std::pair<QString, std::optional<int>> SplitTestArgument(const QString& arg) {
    // The last colon is taken, so a drive letter stays in the path. For example, "C:\a.tst" yields
    // the whole path, since "\a.tst" is no number, and "C:\a.tst:2" yields "C:\a.tst" and block 2.
    const qsizetype colon = arg.lastIndexOf(QLatin1Char(':'));
    // A leading colon (":3") or a trailing one ("a.tst:") never splits.
    if (colon > 0 && colon + 1 < arg.size()) {
        bool isNumber = false;
        const int block = arg.mid(colon + 1).toInt(&isNumber);
        // The first-character digit test rules out a sign such as "+3" or "-3", which toInt would
        // accept.
        if (isNumber && arg.at(colon + 1).isDigit())
            return {arg.left(colon), block};
    }
    return {arg, std::nullopt};
}

int CreateVerb(QStringList args) {
    // Every "--replace" is removed wherever it stands, before the fit check, so it never counts as
    // the name or a test.
    const bool replace = args.removeAll(QStringLiteral("--replace")) > 0;
    if (const std::optional<int> exit = UsageExit(args, CreateUsage, args.size() >= 2))
        return *exit;
    // The first argument is the name, so the rest is the number of tests.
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
        // A relative test path is made absolute against the current directory before it is turned
        // into its stored form.
        const std::string path = NativeToStored(QFileInfo(file).absoluteFilePath().toStdString());
        try {
            const TestingDraft::AddedTest added = draft.Add(path, block);
            // An unreadable header is printed but does not end the verb.
            if (added.HeaderFault)
                PrintErr(MessageAbout(ErrorText::FileError, FileSubject(DisplayPath(path))));
            // A header that cannot be read is reported above and leaves the default block unknown.
            if (block || !added.HeaderFault) {
                // Count() is the number of the test just added, so only that test's block is
                // checked. A missing block is thrown so the catch below reports it with the path.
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
    // The existence check comes after every test has been read, so faults in the tests are
    // reported first. Results alone, without the file, also count as an existing testing.
    if (!replace && (hasResults || FileExists(testingPath))) {
        PrintErr(QString::fromUtf8("Тестирование %1 уже есть; чтобы заменить его, добавьте --replace")
                     .arg(DisplayPath(testingPath)));
        return ExitCode::CannotStart;
    }
    try {
        // The old testing is set aside before saving, so its results are kept under the dated name
        // that is printed.
        if (hasResults)
            PrintOut(QString::fromUtf8("Прежнее тестирование с результатами сохранено под именем %1")
                         .arg(Cp1251ToQString(SetTestingAside(config, name, QDateTime::currentDateTime()))));
        SaveTesting(config, name, *store, draft.Count());
    } catch (const AppError& error) {
        PrintErr(QString::fromUtf8("Файл тестирования %1 не записан: %2")
                     .arg(DisplayPath(testingPath), QString::fromUtf8(error.what())));
        // Failed rather than CannotStart, because the arguments were fine and only the write went
        // wrong.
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
    // QString::toStdString yields UTF-8, the form the protocol commands take.
    for (const QString& arg : args)
        arguments.push_back(arg.toStdString());
    return command(arguments, std::cout, std::cerr);
}

} // namespace

// The top-level help, ending with the exit codes like each verb's help.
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
    // value(0) gives an empty string when there are no arguments, which falls through to the
    // unknown-command branch.
    const QString verb = args.value(0);
    // Only the first argument is checked here. A later --help is left to the verb.
    if (verb == QLatin1String("--help") || verb == QLatin1String("-h")) {
        std::fputs(ServerUsage().c_str(), stdout);
        return ExitCode::Done;
    }
    if (verb == QLatin1String("--version")) {
        std::printf("server %s\n", TS_VERSION);
        return ExitCode::Done;
    }
    // Each verb gets the arguments after its own name.
    if (verb == QLatin1String("run"))
        return RunVerb(args.mid(1));
    if (verb == QLatin1String("create"))
        return CreateVerb(args.mid(1));
    if (verb == QLatin1String("report"))
        return ProtocolVerb(RunReportCommand, args.mid(1));
    if (verb == QLatin1String("export"))
        return ProtocolVerb(RunExportCommand, args.mid(1));
    // An unknown verb prints its name, then the whole usage, both to standard error.
    PrintErr(QString::fromUtf8("Неизвестная команда «%1»").arg(verb));
    std::fputs(ServerUsage().c_str(), stderr);
    return ExitCode::CannotStart;
}
