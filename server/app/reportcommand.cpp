/*
 * Runs the headless report and export verbs over one loaded testing. Both public entry points hand
 * their arguments to RunProtocolVerb, which answers --help first, then has ParseArguments fill a
 * ReportArguments with the options that verb accepts. It then checks the name, reads the command
 * configuration, loads the protocol and, for a name order, sorts it before writing either the HTML
 * report or the export. Every refusal prints its reason to err and returns CannotStart, a write
 * that throws AppError returns Failed, and on success each path written goes to out.
 */
#include "reportcommand.h"

#include "apperror.h"
#include "cp1251.h"
#include "csvexport.h"
#include "exitcodes.h"
#include "exportfile.h"
#include "protocol.h"
#include "report.h"
#include "serverconfig.h"
#include "storedpath.h"
#include "testing.h"

#include <QDateTime>

#include <optional>

namespace {

// Help text of the report verb, printed to out in place of any other work when --help or -h
// appears anywhere among the arguments.
constexpr const char* Usage =
    "Использование: server report ИМЯ [--out ФАЙЛ] [--extra] [--analysis] [--order "
    "log|ascending|descending]\n"
    "Пишет HTML-отчёт о тестировании ИМЯ из каталога WORKDIR (настройки берутся из ./server.ini).\n"
    "  --out ФАЙЛ  куда записать отчёт (по умолчанию PRINTSPOOLDIR\\ИМЯ.html)\n"
    "  --extra     добавить отметки каждого испытуемого по каждому вопросу\n"
    "  --analysis  добавить анализ вопросов: долю верных ответов и различение каждого вопроса,\n"
    "              гистограмму процентов и число оценок каждого теста\n"
    "  --order     порядок строк: log - как в файле результатов (по умолчанию),\n"
    "              ascending или descending - по имени\n";

// Help text of the export verb, chosen by the same --help check as Usage.
constexpr const char* ExportUsage =
    "Использование: server export ИМЯ --format csv|xlsx [--out ФАЙЛ] [--order log|ascending|descending]\n"
    "Выгружает результаты тестирования ИМЯ из каталога WORKDIR (настройки берутся из ./server.ini)\n"
    "в таблицу: строка на испытуемого (имя, процент и оценка каждого теста) и строка на каждый\n"
    "вопрос каждого теста (сложность, баллы, сколько ответили верно, доля верных, различение\n"
    "по лучшим и худшим 27 % испытуемых, замечание).\n"
    "  --format    csv - два файла UTF-8 с разделителем «;»: ФАЙЛ и ФАЙЛ-questions.csv;\n"
    "              xlsx - книга Excel с листами «Результаты» и «Вопросы»\n"
    "  --out ФАЙЛ  куда записать (по умолчанию PRINTSPOOLDIR\\ИМЯ.csv или ИМЯ.xlsx)\n"
    "  --order     порядок испытуемых: log - как в файле результатов (по умолчанию),\n"
    "              ascending или descending - по имени\n";

// What ParseArguments gathers; each field keeps its default when its option is absent, and format
// stays empty for the report verb, which never accepts --format.
struct ReportArguments {
    std::string name;
    std::optional<std::string> outFile;
    bool extra = false;
    bool analysis = false;
    SortOrder order = SortOrder::LogOrder;
    std::optional<ExportFormat> format;
};

// The verbs over a loaded protocol: the report and the export, which take different options.
enum class Verb { Report, Export };

// Only these three exact spellings are accepted; any other text, "Log" included, gives nothing and
// the caller refuses it.
std::optional<SortOrder> ParseOrder(const std::string& text) {
    if (text == "log")
        return SortOrder::LogOrder;
    if (text == "ascending")
        return SortOrder::NameAscending;
    if (text == "descending")
        return SortOrder::NameDescending;
    return std::nullopt;
}

// The reason the arguments are refused, or nothing when they are sound.
std::optional<std::string> ParseArguments(Verb verb, const std::vector<std::string>& args,
                                          ReportArguments& parsed) {
    // Exactly one positional argument is the name: a second one is refused rather than overwriting
    // the first.
    bool haveName = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // --extra and --analysis are report-only; under export they start with '-' and so fall to
        // the unknown-parameter branch.
        if (verb == Verb::Report && arg == "--extra") {
            parsed.extra = true;
        } else if (verb == Verb::Report && arg == "--analysis") {
            parsed.analysis = true;
        } else if (arg == "--out" || arg == "--order" || (verb == Verb::Export && arg == "--format")) {
            // An option given last has no value to take: {"x", "--out"} is refused here instead of
            // reading past the end.
            if (i + 1 == args.size())
                return "после " + arg + " нужно значение";
            // The value is consumed by advancing i, so in "--out -r.html" the "-r.html" is taken
            // as the file, not as an option.
            const std::string& value = args[++i];
            if (arg == "--out") {
                parsed.outFile = value;
            } else if (arg == "--format") {
                parsed.format = ExportFormatNamed(value);
                if (!parsed.format)
                    return "неизвестный формат: " + value;
            } else {
                const std::optional<SortOrder> order = ParseOrder(value);
                if (!order)
                    return "неизвестный порядок: " + value;
                parsed.order = *order;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return "неизвестный параметр: " + arg;
        } else if (haveName) {
            return "лишний аргумент: " + arg;
        } else {
            parsed.name = arg;
            haveName = true;
        }
    }
    // Checked after the loop so the name may come before, between or after the options.
    if (!haveName)
        return std::string("не указано имя тестирования");
    // Export cannot run without --format; a repeated --out, --order or --format simply keeps its
    // last value.
    if (verb == Verb::Export && !parsed.format)
        return std::string("не указан формат: --format csv или --format xlsx");
    return std::nullopt;
}

// Loads the testing the arguments name and writes what the verb makes of it.
int RunProtocolVerb(Verb verb, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* const verbName = verb == Verb::Report ? "server report" : "server export";
    // Help is looked for before parsing, so "report --bogus -h" prints help instead of refusing
    // --bogus.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << (verb == Verb::Report ? Usage : ExportUsage) << ExitCode::Help;
            return ExitCode::Done;
        }
    }
    ReportArguments parsed;
    if (const std::optional<std::string> fault = ParseArguments(verb, args, parsed)) {
        err << verbName << ": " << *fault << "\n(см. " << verbName << " --help)\n";
        return ExitCode::CannotStart;
    }
    // parsed.name keeps the text as typed for messages; the checked bytes are what every path
    // below is built from.
    const TestingName checked = CheckTestingName(Utf8Text::FromUtf8(parsed.name));
    if (checked.fault) {
        err << verbName << ": " << *checked.fault << '\n';
        return ExitCode::CannotStart;
    }
    const std::string& name = checked.bytes;

    // A configuration fault is only reported: the command goes on with read.config.
    const CommandConfig read = ReadCommandConfig();
    if (read.fault)
        err << *read.fault << '\n';
    const ServerConfig& config = read.config;
    const std::string base = TestingStem(config, name);
    Protocol protocol(config.Key);
    try {
        // A missing file, told by the returned ProtocolLoad, and a thrown AppError both end with
        // CannotStart; FaultFile names the file at fault in either case.
        switch (protocol.LoadProtocol(base)) {
        case ProtocolLoad::Loaded:
            break;
        case ProtocolLoad::NoTestingFile:
            err << "Нет файла тестирования " << StoredToNative(protocol.FaultFile()) << '\n';
            return ExitCode::CannotStart;
        case ProtocolLoad::NoResultsLog:
            err << "Нет файла результатов " << StoredToNative(protocol.FaultFile()) << '\n';
            return ExitCode::CannotStart;
        }
    } catch (const AppError& error) {
        err << "Тестирование " << parsed.name << " не загружено: " << StoredToNative(protocol.FaultFile())
            << ": " << error.what() << '\n';
        return ExitCode::CannotStart;
    }

    // Both name orders share this one sort; parsed.order itself is passed on to the writer below.
    if (parsed.order != SortOrder::LogOrder)
        protocol.SortEntriesByName();
    if (verb == Verb::Export) {
        // *parsed.format is set here, since ParseArguments refuses an export without it; without
        // --out the path comes from ReportPath with that format's extension.
        const std::string path = parsed.outFile ? NativeToStored(*parsed.outFile)
                                                : ReportPath(config, name, ExportExtension(*parsed.format));
        try {
            WriteExport(path, *parsed.format, protocol, parsed.order,
                        StampOfTesting(config, name, QDateTime::currentDateTime()));
        } catch (const AppError& error) {
            err << error.what() << '\n';
            return ExitCode::Failed;
        }
        out << StoredToNative(path) << '\n';
        // CSV writes the question table into a second file beside the first, so both paths are
        // printed.
        if (parsed.format == ExportFormat::Csv)
            out << StoredToNative(QuestionsCsvPath(path)) << '\n';
        return ExitCode::Done;
    }
    // Without --out the default comes from ReportPath with no extension given.
    const std::string reportPath =
        parsed.outFile ? NativeToStored(*parsed.outFile) : ReportPath(config, name);
    try {
        WriteHtmlReport(reportPath, protocol, parsed.order, parsed.extra, parsed.analysis,
                        StampOfTesting(config, name, QDateTime::currentDateTime()));
    } catch (const AppError& error) {
        err << "Отчёт " << StoredToNative(reportPath) << " не записан: " << error.what() << '\n';
        return ExitCode::Failed;
    }
    out << StoredToNative(reportPath) << '\n';
    return ExitCode::Done;
}

} // namespace

// The report verb: args are what follows "report".
int RunReportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return RunProtocolVerb(Verb::Report, args, out, err);
}

// The export verb: same flow as the report, with --format required.
int RunExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return RunProtocolVerb(Verb::Export, args, out, err);
}
