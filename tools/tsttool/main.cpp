// tsttool: enciphers plain test files, deciphers them back, checks them as the server reads them and
// makes them of the question banks of other quiz systems.

#include "apperror.h"
#include "bankimport.h"
#include "cipher.h"
#include "exitcodes.h"
#include "plainform.h"
#include "qtrussian.h"
#include "serverconfig.h"
#include "settingline.h"
#include "storedpath.h"
#include "testcheck.h"
#include "textreader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// main prints this on stderr when no verb is given, and on stdout for --help or -h. PrintHelp
// appends the exit codes to it, as it does to every help below.
const char* const ToolHelp = R"(tsttool — шифрование, расшифровка, проверка и импорт тестовых файлов (*.tst)

Использование:
  tsttool encode [--cp1251] [--key HEX] [--no-check] ИСХОДНЫЙ.txt ТЕСТ.tst
  tsttool decode [--cp1251] [--key HEX] ТЕСТ.tst
  tsttool check [--key HEX] ТЕСТ.tst
  tsttool import [--format ФОРМАТ] [--points N] [--grades ПОРОГИ] [--time ВРЕМЯ]
                 [--theme ТЕМА] [--key HEX] БАНК ТЕСТ.tst
  tsttool КОМАНДА --help
  tsttool --version

Ключ шифра: значение --key (256 шестнадцатеричных цифр), иначе CIPHERKEY
из server.ini текущего каталога, иначе встроенная таблица.
)";

// Shown by "tsttool encode --help". Verbs ties each help text to its verb, and main prints it
// before any key is chosen.
const char* const EncodeHelp = R"(tsttool encode [--cp1251] [--key HEX] [--no-check] ИСХОДНЫЙ.txt ТЕСТ.tst

Шифрует открытый текст теста: каждая строка исходного файла становится
зашифрованной строкой тестового файла (строки заканчиваются CR LF).
Исходный файл читается в UTF-8; с --cp1251 его байты берутся как есть
(Windows-1251). Символ, которого нет в Windows-1251, — ошибка с номером строки.
Готовый тест проверяется, как командой check (рисунки ищутся рядом с ТЕСТОМ):
тест с ошибками не записывается. --no-check записывает файл без проверки
(например, не тест, а любой текст).
)";

const char* const DecodeHelp = R"(tsttool decode [--cp1251] [--key HEX] ТЕСТ.tst

Печатает открытый текст теста, по строке на каждую строку файла, в UTF-8;
с --cp1251 — байты Windows-1251 как есть. Вывод, сохранённый в файл,
команда encode превращает обратно в тот же тест.
)";

const char* const CheckHelp = R"(tsttool check [--key HEX] ТЕСТ.tst

Читает тест так же, как сервер, и печатает тему, блоки настроек, число
вопросов каждого вида и число ссылок на рисунки. Ошибку чтения сообщает
с номером строки. Ошибкой считаются и отсутствующие файлы рисунков, и то,
что сервер не проверяет, но что ломает тестирование: номер блока по
умолчанию вне списка, сложность вне 0..4, неверный ключ соответствия,
знак «|» в тексте для станции, лишние или пропущенные строки DIFFICULTY.
)";

const char* const ImportHelp = R"(tsttool import [--format moodle|gift|aiken] [--points N] [--grades ПОРОГИ]
               [--time none|test:МИНУТЫ|question:СЕКУНДЫ] [--theme ТЕМА] [--key HEX]
               БАНК ТЕСТ.tst

Переносит банк вопросов другой системы (Moodle XML, GIFT, Aiken) в
зашифрованный тест. Формат узнаётся по содержимому файла, --format задаёт его.
Переносятся выбор одного и нескольких ответов, верно/неверно, короткий ответ,
соответствие и порядок; HTML становится строками текста. Рисунки, встроенные
в файл, записываются рядом с тестом в GIF под именем теста латиницей
с номером (для «Физика.tst» — fizika_1.gif, fizika_2.gif, ...).
Каждый вопрос, который перенести нельзя (эссе, числовой ответ с допуском,
вложенные ответы...), и всё, что изменено при переносе, печатается с номером
и названием вопроса; тогда код завершения 1, а тест всё равно записан.

Блок настроек теста один:
  --points N      баллов за каждый вопрос (по умолчанию 1);
  --grades ПОРОГИ наименьший процент для оценки 2, 3, ... через запятую
                  (по умолчанию 0,50,70,85: пять оценок, ниже 50 % — «2»,
                  от 50 % — «3», от 70 % — «4», от 85 % — «5»); оценок на одну
                  больше, чем порогов, не больше 10;
  --time          none — без ограничения (по умолчанию), test:20 — 20 минут
                  на весь тест, question:45 — 45 секунд на каждый вопрос.
--theme задаёт тему теста; без него тема — категория банка, иначе имя файла.
В конце печатается то же, что tsttool check о записанном тесте.
)";

// Filled by ParseOptions from the arguments after the verb. keyHex is present only when --key was
// given, and without it ChooseKey falls back to server.ini.
struct Options {
    bool help = false;
    bool cp1251 = false;
    bool noCheck = false;
    std::optional<std::string> keyHex;
    // Arguments not taken as options, in command-line order. Their count must equal Verb::operands
    // unless help was asked for.
    std::vector<QString> operands;
    std::map<QString, QString> values; // of the options that take a value, by name
};

// One row of Verbs. FindVerb matches name exactly, operands is the number of files required, and
// takesCp1251 decides whether --cp1251 is recognised at all. run executes only after ParseOptions
// and ChooseKey have both succeeded.
struct Verb {
    const char* name;
    std::size_t operands;
    bool takesCp1251;
    const char* help;
    // Gets the parsed options and the chosen key; whatever it returns is main's exit status.
    int (*run)(const Options&, const CipherKey&);
    // The option names ParseOptions accepts as "--name VALUE" or "--name=VALUE" for this verb. For
    // the verbs that leave this empty, such names fall through to the unknown-parameter error.
    std::vector<QString> valueOptions = {};
};

// Writes bytes as they are: UTF-8 text, or the Windows-1251 lines decode --cp1251 prints.
void PrintBytes(std::FILE* stream, std::string_view bytes) {
    // Written with fwrite so the bytes reach the stream unconverted, including Windows-1251
    // output. Flushing at once keeps stdout and stderr text in the order it was written.
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

void Print(std::FILE* stream, const Utf8Text& text) {
    PrintBytes(stream, text.Utf8());
}

// Every help ends with the exit codes.
void PrintHelp(std::FILE* stream, const char* help) {
    Print(stream, help + Utf8Text(ExitCode::Help));
}

// Paths are given on the command line in native form and made absolute, so that the pictures of a
// test are looked for beside it.
std::string StoredArgument(const QString& path) {
    // A relative path is resolved against the current directory before it is turned into the
    // stored form.
    return NativeToStored(QFileInfo(path).absoluteFilePath().toStdString());
}

// Prefixes the message with "tsttool: " on stderr and hands the code back, so a handler can end
// with "return Fail(...)".
int Fail(int code, const Utf8Text& message) {
    Print(stderr, "tsttool: " + message + "\n");
    return code;
}

// The warnings and faults of a check, each on a line of its own naming the file.
void PrintFindings(const QString& path, const TestCheck& result) {
    // All warnings are printed before any fault.
    for (const CheckFinding& warning : result.warnings)
        Print(stderr, path + ": предупреждение: " + warning.text + "\n");
    for (const CheckFinding& fault : result.faults)
        Print(stderr, path + ": ошибка: " + fault.text + "\n");
}

// Runs in this order: read the source bytes, split them into plain lines (PlainToLines throws on a
// character with no Windows-1251 form), encipher each line, join them with CR LF, optionally
// check, and write. Any failure before WriteFileBytes leaves the output path untouched.
int Encode(const Options& options, const CipherKey& key) {
    const QString& plainPath = options.operands[0];
    const QString& outPath = options.operands[1];
    std::string plain;
    // An unreadable source is CannotStart, while text that cannot be converted is Failed.
    if (!ReadFileBytes(StoredArgument(plainPath), plain))
        return Fail(ExitCode::CannotStart, "не удаётся прочитать файл " + plainPath);
    std::vector<std::string> lines;
    try {
        lines = PlainToLines(std::move(plain), options.cp1251);
    } catch (const AppError& error) {
        return Fail(ExitCode::Failed, plainPath + ", " + error.what());
    }
    // Each plain line is replaced in place by its enciphered form.
    for (std::string& line : lines)
        line = EncodeCryptedLine(line, key);
    const std::string bytes = JoinCrLfLines(lines.data(), lines.size());
    if (!options.noCheck) {
        // Checked where it is to lie, so that its pictures are looked for beside it.
        QTemporaryFile checked(QFileInfo(outPath).absolutePath() + QStringLiteral("/tsttool-XXXXXX.tst"));
        // A short write counts as a failure. The flush matters because CheckTestFile reopens the
        // file by name and must see every byte.
        if (!checked.open() ||
            checked.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size()) ||
            !checked.flush())
            return Fail(ExitCode::Failed,
                        "не удаётся записать файл " + outPath + ": " + checked.errorString());
        const TestCheck result = CheckTestFile(StoredArgument(checked.fileName()), key);
        // Findings are filed under the source path, since the temporary name means nothing to the
        // user.
        PrintFindings(plainPath, result);
        // Warnings alone do not stop the write; only faults do.
        if (!result.faults.empty())
            return Fail(ExitCode::Failed, "тест с ошибками не записан в " + outPath +
                                              " (исправьте их; --no-check записывает без проверки)");
    }
    try {
        WriteFileBytes(StoredArgument(outPath), bytes);
    } catch (const AppError& error) {
        return Fail(ExitCode::Failed, "не удаётся записать файл " + outPath + ": " + error.what());
    }
    return ExitCode::Done;
}

// Reads and deciphers every line before anything is printed, so a failed read leaves stdout empty.
// Open and read errors give CannotStart, and conversion errors give Failed.
int Decode(const Options& options, const CipherKey& key) {
    const QString& testPath = options.operands[0];
    std::vector<std::string> lines;
    try {
        TextReader file = TextReader::Open(StoredArgument(testPath));
        while (!file.AtEnd())
            lines.push_back(ReadCryptedLine(file, key));
    } catch (const AppError& error) {
        return Fail(ExitCode::CannotStart, testPath + ": " + error.what());
    }
    try {
        // LinesToPlain may throw when a line cannot be turned into the requested output form.
        PrintBytes(stdout, LinesToPlain(lines, options.cp1251));
    } catch (const AppError& error) {
        return Fail(ExitCode::Failed, testPath + ", " + error.what());
    }
    return ExitCode::Done;
}

// The existence test comes first so that a wrong path gets the plain file-not-found message rather
// than a load fault. The summary goes to stdout and the findings to stderr, and warnings never
// change the exit status.
int Check(const Options& options, const CipherKey& key) {
    const QString& testPath = options.operands[0];
    const std::string stored = StoredArgument(testPath);
    if (!FileExists(stored))
        return Fail(ExitCode::CannotStart, testPath + ": " + ErrorText::FileNotFound);
    const TestCheck result = CheckTestFile(stored, key);
    Print(stdout, result.summary);
    PrintFindings(testPath, result);
    return result.faults.empty() ? ExitCode::Done : ExitCode::Failed;
}

// The import's options; an error text when one of them is malformed.
std::optional<Utf8Text> TakeImportOptions(const Options& options, ImportOptions& import) {
    // Looks up the value stored for an option name, or nothing when the option was absent. values
    // only ever holds names listed in the verb's valueOptions.
    const auto value = [&](const char* name) {
        const auto found = options.values.find(QLatin1String(name));
        return found == options.values.end() ? std::optional<QString>() : found->second;
    };
    // Without --points, the default in ImportOptions stands. toInt fails on text such as "2x" or
    // an empty value, which produces the error below.
    if (const std::optional<QString> points = value("--points")) {
        bool ok = false;
        import.points = points->toInt(&ok);
        if (!ok)
            return "--points: нужно целое число баллов, указано «" + *points + "»";
    }
    // ParseThresholds writes into import.thresholds and reports whether the text was well formed.
    if (const std::optional<QString> grades = value("--grades");
        grades && !ParseThresholds(*grades, import.thresholds))
        return "--grades: нужны проценты через запятую, например 0,50,70,85, указано «" + *grades + "»";
    if (const std::optional<QString> time = value("--time");
        time && !ParseTimeRule(*time, import.timeType, import.timeNum))
        return "--time: нужно none, test:МИНУТЫ или question:СЕКУНДЫ, указано «" + *time + "»";
    import.theme = value("--theme").value_or(QString());
    return std::nullopt;
}

// Options are validated before the bank is read, so a malformed option fails without touching any
// file. Import problems are printed, but the test is still written unless no question was carried
// over, and a check of the written file follows.
int Import(const Options& options, const CipherKey& key) {
    const QString& bankPath = options.operands[0];
    const QString& testPath = options.operands[1];
    ImportOptions import;
    if (const std::optional<Utf8Text> error = TakeImportOptions(options, import))
        return Fail(ExitCode::CannotStart, *error);
    std::string content;
    if (!ReadFileBytes(StoredArgument(bankPath), content))
        return Fail(ExitCode::CannotStart, "не удаётся прочитать файл " + bankPath);
    const QByteArray bytes = QByteArray::fromStdString(content);
    // Detection always runs. A valid --format then replaces the detected format, and an unknown
    // name stops the import.
    BankFormat format = DetectBankFormat(bytes);
    if (const auto named = options.values.find(QStringLiteral("--format")); named != options.values.end()) {
        const std::optional<BankFormat> chosen = BankFormatNamed(named->second);
        if (!chosen)
            return Fail(ExitCode::CannotStart,
                        "--format: moodle, gift или aiken, указано «" + named->second + "»");
        format = *chosen;
    }
    import.fallbackTheme = QFileInfo(bankPath).completeBaseName();
    import.pictureStem = PictureStem(QFileInfo(testPath).completeBaseName());

    // An optional, because the ImportedTest exists only once ImportBank has returned without
    // throwing.
    std::optional<ImportedTest> imported;
    try {
        imported = ImportBank(bytes, format, import);
    } catch (const AppError& error) {
        return Fail(ExitCode::CannotStart, bankPath + ": " + error.what());
    }
    for (const ImportProblem& problem : imported->problems)
        Print(stderr, bankPath + ": " + problem.text + "\n");
    // With zero questions nothing is written, and the printed problems explain why each question
    // was left out.
    if (imported->test.QuestionCount == 0)
        return Fail(ExitCode::Failed, bankPath + ": ни один вопрос не перенесён, тест не записан");

    const std::string stored = StoredArgument(testPath);
    try {
        WriteImportedTest(*imported, stored, key);
    } catch (const AppError& error) {
        return Fail(ExitCode::Failed, "не удаётся записать тест " + testPath + ": " + error.what());
    }
    // What the server will read of the test, as check prints it.
    const TestCheck result = CheckTestFile(stored, key);
    Print(stdout, result.summary);
    // Only the check's faults are printed here; its warnings are neither printed nor counted in
    // the exit status.
    for (const CheckFinding& fault : result.faults)
        Print(stderr, testPath + ": ошибка: " + fault.text + "\n");
    // Failed whenever any import problem or check fault exists, even though the test file has been
    // written.
    return imported->problems.empty() && result.faults.empty() ? ExitCode::Done : ExitCode::Failed;
}

// Only encode and decode accept --cp1251, and only import has options with values.
const Verb Verbs[] = {
    {"encode", 2, true, EncodeHelp, Encode},
    {"decode", 1, true, DecodeHelp, Decode},
    {"check", 1, false, CheckHelp, Check},
    {"import", 2, false, ImportHelp, Import, {"--format", "--points", "--grades", "--time", "--theme"}},
};

// The comparison is exact and case-sensitive; an unknown name yields nullptr.
const Verb* FindVerb(const QString& name) {
    for (const Verb& verb : Verbs) {
        if (name == QLatin1String(verb.name))
            return &verb;
    }
    return nullptr;
}

// Returns an error text, or nothing when the arguments are well formed.
std::optional<Utf8Text> ParseOptions(const Verb& verb, const QStringList& arguments, Options& options) {
    // Options and operands may be mixed in any order, and a later --key overrides an earlier one.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.help = true;
        } else if (argument == QLatin1String("--cp1251") && verb.takesCp1251) {
            options.cp1251 = true;
        } else if (argument == QLatin1String("--no-check") && verb.run == Encode) {
            options.noCheck = true;
        } else if (argument == QLatin1String("--key")) {
            // The next argument is consumed as the key even if it starts with '-'.
            if (++i == arguments.size())
                return "после --key нужен ключ из 256 шестнадцатеричных цифр";
            options.keyHex = arguments[i].toStdString();
        } else if (argument.startsWith(QLatin1String("--key="))) {
            // Drops the six characters of "--key=".
            options.keyHex = argument.mid(6).toStdString();
        } else if (const QString name = argument.section('=', 0, 0);
                   std::find(verb.valueOptions.begin(), verb.valueOptions.end(), name) !=
                   verb.valueOptions.end()) {
            if (argument.contains('='))
                options.values[name] = argument.section('=', 1);
            else if (++i == arguments.size())
                return "после " + name + " нужно значение";
            else
                options.values[name] = arguments[i];
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            // A lone "-" is not caught here, because of the length test, and becomes an operand.
            return "неизвестный параметр " + argument;
        } else {
            options.operands.push_back(argument);
        }
    }
    // Skipped when help was asked for, so "tsttool import --help" works without files. For
    // example, "import bank.xml" reports that 2 files are needed and 1 was given.
    if (!options.help && options.operands.size() != verb.operands)
        return "команде " + Utf8Text(verb.name) +
               " нужно файлов: " + Utf8Text::Number(static_cast<long long>(verb.operands)) +
               ", указано: " + Utf8Text::Number(static_cast<long long>(options.operands.size()));
    return std::nullopt;
}

// --key first, then CIPHERKEY of server.ini in the current directory, then the built-in table.
CipherKey ChooseKey(const Options& options) {
    // A malformed --key is an error even when server.ini holds a usable key; the config file is
    // read only without --key.
    if (options.keyHex) {
        try {
            return CipherKey::FromHex(*options.keyHex);
        } catch (const AppError& error) {
            // Prefixes the message so the user can tell the key came from the command line.
            throw AppError("--key: " + error.Text());
        }
    }
    const CommandConfig read = ReadCommandConfig();
    if (read.fault)
        throw AppError(*read.fault);
    return read.config.Key;
}

} // namespace

// Runs in this order: program-wide help and version, verb lookup, argument parsing, verb help, key
// choice, then the verb. Help is printed before ChooseKey, so it works even with a broken
// server.ini.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    UseQtRussianTexts();
    QStringList arguments = QCoreApplication::arguments();
    // Drops the program name so that only the user's arguments remain.
    arguments.removeFirst();
    if (arguments.isEmpty()) {
        PrintHelp(stderr, ToolHelp);
        return ExitCode::CannotStart;
    }
    const QString name = arguments.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        PrintHelp(stdout, ToolHelp);
        return ExitCode::Done;
    }
    if (name == QLatin1String("--version")) {
        Print(stdout, "tsttool " + Utf8Text(TS_VERSION) + "\n");
        return ExitCode::Done;
    }
    const Verb* verb = FindVerb(name);
    if (!verb)
        return Fail(ExitCode::CannotStart, "неизвестная команда " + name + " (см. tsttool --help)");

    Options options;
    if (const std::optional<Utf8Text> error = ParseOptions(*verb, arguments, options))
        return Fail(ExitCode::CannotStart, *error + " (см. tsttool " + verb->name + " --help)");
    // Reached even with missing operands, since ParseOptions skips the count check when help is
    // set.
    if (options.help) {
        PrintHelp(stdout, verb->help);
        return ExitCode::Done;
    }
    // An optional, because the key can only be constructed inside the try.
    std::optional<CipherKey> key;
    try {
        key = ChooseKey(options);
    } catch (const AppError& error) {
        return Fail(ExitCode::CannotStart, error.what());
    }
    return verb->run(options, *key);
}
