// tsttool: enciphers plain test files, deciphers them back and checks them as the server reads them.

#include "apperror.h"
#include "cipher.h"
#include "plainform.h"
#include "serverconfig.h"
#include "storedpath.h"
#include "testcheck.h"
#include "textreader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

enum ExitCode { Success = 0, ContentFault = 1, UsageFault = 2 };

const char* const ToolHelp = R"(tsttool — шифрование, расшифровка и проверка тестовых файлов (*.tst)

Использование:
  tsttool encode [--cp1251] [--key HEX] ИСХОДНЫЙ.txt ТЕСТ.tst
  tsttool decode [--cp1251] [--key HEX] ТЕСТ.tst
  tsttool check [--key HEX] ТЕСТ.tst
  tsttool КОМАНДА --help

Ключ шифра: значение --key (256 шестнадцатеричных цифр), иначе CIPHERKEY
из server.ini текущего каталога, иначе встроенная таблица.
Код завершения: 0 — успешно, 1 — ошибка в содержимом файла,
2 — неверные аргументы или файл недоступен.
)";

const char* const EncodeHelp = R"(tsttool encode [--cp1251] [--key HEX] ИСХОДНЫЙ.txt ТЕСТ.tst

Шифрует открытый текст теста: каждая строка исходного файла становится
зашифрованной строкой тестового файла (строки заканчиваются CR LF).
Исходный файл читается в UTF-8; с --cp1251 его байты берутся как есть
(Windows-1251). Символ, которого нет в Windows-1251, — ошибка с номером строки.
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

struct Options {
    bool help = false;
    bool cp1251 = false;
    std::optional<std::string> keyHex;
    std::vector<QString> operands;
};

struct Verb {
    const char* name;
    std::size_t operands;
    bool takesCp1251;
    const char* help;
    int (*run)(const Options&, const CipherKey&);
};

void Print(std::FILE* stream, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

// Paths are given on the command line in native form and made absolute, so that the pictures of a
// test are looked for beside it.
std::string StoredArgument(const QString& path)
{
    return NativeToStored(Utf8(QFileInfo(path).absoluteFilePath()));
}

int Fail(int code, const std::string& message)
{
    Print(stderr, "tsttool: " + message + "\n");
    return code;
}

int Encode(const Options& options, const CipherKey& key)
{
    const QString& plainPath = options.operands[0];
    const QString& outPath = options.operands[1];
    std::string plain;
    if (!ReadFileBytes(StoredArgument(plainPath), plain))
        return Fail(UsageFault, "не удаётся прочитать файл " + Utf8(plainPath));
    std::vector<std::string> lines;
    try {
        lines = PlainToLines(std::move(plain), options.cp1251);
    } catch (const AppError& error) {
        return Fail(ContentFault, Utf8(plainPath) + ", " + error.what());
    }
    for (std::string& line : lines)
        line = EncodeCryptedLine(line, key);
    try {
        WriteFileBytes(StoredArgument(outPath), JoinCrLfLines(lines.data(), lines.size()));
    } catch (const AppError& error) {
        return Fail(UsageFault, "не удаётся записать файл " + Utf8(outPath) + ": " + error.what());
    }
    return Success;
}

int Decode(const Options& options, const CipherKey& key)
{
    const QString& testPath = options.operands[0];
    std::vector<std::string> lines;
    try {
        TextReader file = TextReader::Open(StoredArgument(testPath));
        while (!file.AtEnd())
            lines.push_back(ReadCryptedLine(file, key));
    } catch (const AppError& error) {
        return Fail(UsageFault, Utf8(testPath) + ": " + error.what());
    }
    try {
        Print(stdout, LinesToPlain(lines, options.cp1251));
    } catch (const AppError& error) {
        return Fail(ContentFault, Utf8(testPath) + ", " + error.what());
    }
    return Success;
}

int Check(const Options& options, const CipherKey& key)
{
    const QString& testPath = options.operands[0];
    const std::string stored = StoredArgument(testPath);
    if (!FileExists(stored))
        return Fail(UsageFault, Utf8(testPath) + ": " + ErrorText::FileNotFound);
    const TestCheck result = CheckTestFile(stored, key);
    Print(stdout, result.summary);
    for (const std::string& warning : result.warnings)
        Print(stderr, Utf8(testPath) + ": предупреждение: " + warning + "\n");
    for (const std::string& fault : result.faults)
        Print(stderr, Utf8(testPath) + ": ошибка: " + fault + "\n");
    return result.faults.empty() ? Success : ContentFault;
}

const Verb Verbs[] = {
    {"encode", 2, true, EncodeHelp, Encode},
    {"decode", 1, true, DecodeHelp, Decode},
    {"check", 1, false, CheckHelp, Check},
};

const Verb* FindVerb(const QString& name)
{
    for (const Verb& verb : Verbs) {
        if (name == QLatin1String(verb.name))
            return &verb;
    }
    return nullptr;
}

// Returns an error text, or nothing when the arguments are well formed.
std::optional<std::string> ParseOptions(const Verb& verb, const QStringList& arguments, Options& options)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.help = true;
        } else if (argument == QLatin1String("--cp1251") && verb.takesCp1251) {
            options.cp1251 = true;
        } else if (argument == QLatin1String("--key")) {
            if (++i == arguments.size())
                return "после --key нужен ключ из 256 шестнадцатеричных цифр";
            options.keyHex = Utf8(arguments[i]);
        } else if (argument.startsWith(QLatin1String("--key="))) {
            options.keyHex = Utf8(argument.mid(6));
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return "неизвестный параметр " + Utf8(argument);
        } else {
            options.operands.push_back(argument);
        }
    }
    if (!options.help && options.operands.size() != verb.operands)
        return std::string("команде ") + verb.name + " нужно файлов: " + std::to_string(verb.operands) +
               ", указано: " + std::to_string(options.operands.size());
    return std::nullopt;
}

// --key first, then CIPHERKEY of server.ini in the current directory, then the built-in table.
CipherKey ChooseKey(const Options& options)
{
    if (options.keyHex) {
        try {
            return CipherKey::FromHex(*options.keyHex);
        } catch (const AppError& error) {
            throw AppError(std::string("--key: ") + error.what());
        }
    }
    if (!FileExists("server.ini"))
        return CipherKey::BuiltIn();
    ServerConfig config;
    try {
        ReadServerIni("server.ini", config);
    } catch (const AppError& error) {
        throw AppError(std::string("server.ini: ") + error.what());
    }
    return config.Key;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (arguments.isEmpty()) {
        Print(stderr, ToolHelp);
        return UsageFault;
    }
    const QString name = arguments.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        Print(stdout, ToolHelp);
        return Success;
    }
    const Verb* verb = FindVerb(name);
    if (!verb)
        return Fail(UsageFault, "неизвестная команда " + Utf8(name) + " (см. tsttool --help)");

    Options options;
    if (const std::optional<std::string> error = ParseOptions(*verb, arguments, options))
        return Fail(UsageFault, *error + " (см. tsttool " + verb->name + " --help)");
    if (options.help) {
        Print(stdout, verb->help);
        return Success;
    }
    std::optional<CipherKey> key;
    try {
        key = ChooseKey(options);
    } catch (const AppError& error) {
        return Fail(UsageFault, error.what());
    }
    return verb->run(options, *key);
}
