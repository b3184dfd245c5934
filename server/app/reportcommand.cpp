#include "reportcommand.h"

#include "apperror.h"
#include "cp1251.h"
#include "exitcodes.h"
#include "protocol.h"
#include "report.h"
#include "serverconfig.h"
#include "storedpath.h"
#include "testing.h"

#include <optional>

namespace {

constexpr const char* Usage =
    "Использование: server report ИМЯ [--out ФАЙЛ] [--extra] [--order log|ascending|descending]\n"
    "Пишет HTML-отчёт о тестировании ИМЯ из каталога WORKDIR (настройки берутся из ./server.ini).\n"
    "  --out ФАЙЛ  куда записать отчёт (по умолчанию PRINTSPOOLDIR\\ИМЯ.html)\n"
    "  --extra     добавить отметки каждого испытуемого по каждому вопросу\n"
    "  --order     порядок строк: log - как в файле результатов (по умолчанию),\n"
    "              ascending или descending - по имени\n";

struct ReportArguments {
    std::string name;
    std::optional<std::string> outFile;
    bool extra = false;
    SortOrder order = SortOrder::LogOrder;
};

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
std::optional<std::string> ParseArguments(const std::vector<std::string>& args, ReportArguments& parsed) {
    bool haveName = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--extra") {
            parsed.extra = true;
        } else if (arg == "--out" || arg == "--order") {
            if (i + 1 == args.size())
                return "после " + arg + " нужно значение";
            const std::string& value = args[++i];
            if (arg == "--out") {
                parsed.outFile = value;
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
    if (!haveName)
        return std::string("не указано имя тестирования");
    return std::nullopt;
}

} // namespace

int RunReportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << Usage << ExitCode::Help;
            return ExitCode::Done;
        }
    }
    ReportArguments parsed;
    if (const std::optional<std::string> fault = ParseArguments(args, parsed)) {
        err << "server report: " << *fault << "\n(см. server report --help)\n";
        return ExitCode::CannotStart;
    }
    const TestingName checked = CheckTestingName(Utf8Text::FromUtf8(parsed.name));
    if (checked.fault) {
        err << "server report: " << *checked.fault << '\n';
        return ExitCode::CannotStart;
    }
    const std::string& name = checked.bytes;

    const CommandConfig read = ReadCommandConfig();
    if (read.fault)
        err << *read.fault << '\n';
    const ServerConfig& config = read.config;
    const std::string base = TestingStem(config, name);
    Protocol protocol(config.Key);
    try {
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

    if (parsed.order != SortOrder::LogOrder)
        protocol.SortEntriesByName();
    const std::string reportPath =
        parsed.outFile ? NativeToStored(*parsed.outFile) : ReportPath(config, name);
    try {
        WriteHtmlReport(reportPath, protocol, parsed.order, parsed.extra);
    } catch (const AppError& error) {
        err << "Отчёт " << StoredToNative(reportPath) << " не записан: " << error.what() << '\n';
        return ExitCode::Failed;
    }
    out << StoredToNative(reportPath) << '\n';
    return ExitCode::Done;
}
