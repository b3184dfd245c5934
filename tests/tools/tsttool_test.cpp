/*
 * Runs the built tsttool program as a separate process on files in a fresh temporary directory,
 * and checks its exit codes, standard output and error text for the encode, decode, check and
 * import commands. RunTool starts the tool in a given working directory, so relative file names
 * and any server.ini there are found in that directory. The TsttoolTest fixture gives each test
 * its own directory, and EncodeAndCheck runs an unchecked encode and then a separate check, so
 * only the check reports faults. Most cases edit the shared SmallTest source by string
 * replacement; the demo tests use the demo workspace instead.
 */
#include "cipher.h"
#include "cp1251.h"
#include "fakeserver.h"
#include "textreader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What one run of the tool left behind. exitCode stays -1 when the process timed out or did not
// exit normally, so any expected code, even 1 or 2, then fails.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Starts the tool at the path fixed at build time, in workingDir, and waits for it to finish.
// Relative paths in the arguments, and a server.ini file, are looked up in workingDir.
ToolRun RunTool(const QStringList& arguments, const QString& workingDir) {
    QProcess process;
    process.setWorkingDirectory(workingDir);
    process.start(QStringLiteral(TSTTOOL_PATH), arguments);
    ToolRun run;
    // Allows 30 seconds. A hung tool is killed and reaped, the test is marked failed, and an empty
    // run with exit code -1 comes back.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "tsttool did not finish: " << arguments.join(' ').toStdString();
        return run;
    }
    // A crash leaves exitCode at -1 rather than taking whatever code QProcess reports for an
    // abnormal exit.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Creates or truncates the file and checks that every byte was written. A failed ASSERT here
// returns only from this helper, so the caller goes on running.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened is recorded as a failure and gives an empty array.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Finds the number after "label: " in the tool's summary, for example 1 from "выбор: 1". It
// returns -1 when the label is absent, so a check such as "greater than 0" fails both on a missing
// label and on a zero count.
int CountOf(const QString& text, const QString& label) {
    const QRegularExpressionMatch match =
        QRegularExpression(QRegularExpression::escape(label) + QStringLiteral(": (\\d+)")).match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Spells a 128-byte key as 256 lowercase hex digits, the form that --key and CIPHERKEY take.
QString HexOf(const std::array<uint8_t, 128>& bytes) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), 128).toHex());
}

// A small test with one question of every kind, a question picture and a picture in a matching item.
const char* const SmallTest = R"(PROGRAMVERSION=1.8
TESTTHEME=Проверочный тест
SCOUNT=2
SDEFAULT=1
SETTING=1
NAME=Экзамен
EACHTYPE=1,2,3,4,5
BALL=5
SIST=20,50,70,85
TIMETYPE=1
TIMENUM=10
SHOWQRESULTS=0
SETTING=2
NAME=Зачёт
EACHTYPE=1,1,1,1,1
BALL=2
SIST=60
TIMETYPE=2
TIMENUM=30
SHOWQRESULTS=0
PASSCHANGE=
PASSQUIT=
QUESTIONS=4
QUESTION=1
DIFFICULTY=0
TEXTLINES=1
TEXT=Сколько будет 2+2=?
HASPICTURE=1
PICTURE=sum.gif
KIND=0
ANSWERS=2
ANSWER=0четыре
ANSWER=0пять
CORRECT=1
CORRECT=0
QUESTION=2
DIFFICULTY=1
TEXTLINES=1
TEXT=Столица России — ...
HASPICTURE=0
PICTURE=
KIND=1
TYPEDANSWER=Москва
QUESTION=3
DIFFICULTY=2
TEXTLINES=1
TEXT=Соедините.
HASPICTURE=0
PICTURE=
KIND=2
LEFTCAPTION=Флаг
RIGHTCAPTION=Страна
LEFTCOUNT=1
LEFT=1flag.gif
RIGHTCOUNT=2
RIGHT=0Франция
RIGHT=0Италия
MATCH=1
QUESTION=4
DIFFICULTY=3
TEXTLINES=1
TEXT=По порядку.
HASPICTURE=0
PICTURE=
KIND=3
ANSWERS=2
ANSWER=0один
ANSWER=0два
)";

// One command line for ExpectRuns: the exit code it must give and a piece of text it must print.
struct ArgumentsCase {
    QStringList arguments;
    int exitCode;
    const char* text; // expected in the output (help) or the error
};

class TsttoolTest : public ::testing::Test {
  protected:
    // Takes a fixed-size array so each table of cases can be written inline. The text is looked
    // for in stdout when the expected code is 0 (help and version), and in stderr otherwise.
    template <std::size_t N> void ExpectRuns(const ArgumentsCase (&cases)[N]) const {
        for (const ArgumentsCase& c : cases) {
            SCOPED_TRACE(c.arguments.join(' ').toStdString());
            const ToolRun run = Run(c.arguments);
            EXPECT_EQ(run.exitCode, c.exitCode);
            const QString shown = c.exitCode == 0 ? QString::fromUtf8(run.out) : run.err;
            EXPECT_TRUE(shown.contains(QString::fromUtf8(c.text))) << shown.toStdString();
        }
    }

    // A directory that could not be created would make every path below meaningless, so the test
    // stops here.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    ToolRun Run(const QStringList& arguments) const { return RunTool(arguments, m_dir.path()); }

    // Writes the plain text, enciphers it into test.tst beside it and returns the check of that file.
    ToolRun EncodeAndCheck(const QByteArray& plain) {
        WriteFile(Path("test.txt"), plain);
        // --no-check keeps the encode step from rejecting the text, so that faults are reported
        // only by the check run that follows.
        const ToolRun encode = Run({"encode", "--no-check", "test.txt", "test.tst"});
        EXPECT_EQ(encode.exitCode, 0) << encode.err.toStdString();
        return Run({"check", "test.tst"});
    }

    // Creates the two files that SmallTest names as pictures. Each holds only a GIF header, which
    // is enough for the check to find them.
    void WritePictures() {
        WriteFile(Path("sum.gif"), "GIF89a");
        WriteFile(Path("flag.gif"), "GIF89a");
    }

    // Removed together with its contents when the fixture is destroyed, so each test starts in an
    // empty directory.
    QTemporaryDir m_dir;
};

// The demo workspace is what an examiner runs first: every test must load as the server loads it, with
// the demo's own server.ini, and offer every kind of question and pictures.
TEST(DemoTests, LoadCleanlyWithEveryKindOfQuestion) {
    // DEMO_DIR comes from the build. The tool runs with the demo directory as its working
    // directory, so that directory's server.ini is the one used.
    const QString demo = QStringLiteral(DEMO_DIR);
    const QStringList tests = QDir(demo + "/Tests").entryList({"*.tst"}, QDir::Files, QDir::Name);
    // At least three tests are required, so an emptied or moved demo folder cannot pass by looping
    // over nothing.
    ASSERT_GE(tests.size(), 3);
    for (const QString& test : tests) {
        SCOPED_TRACE(test.toStdString());
        const ToolRun run = RunTool({"check", "Tests/" + test}, demo);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, QString());
        const QString summary = QString::fromUtf8(run.out);
        for (const char* kind : {"выбор", "ввод", "соответствие", "порядок"})
            EXPECT_GT(CountOf(summary, QString::fromUtf8(kind)), 0) << kind;
        // Every demo question must be of one of the four known kinds; anything else is counted
        // under "другие".
        EXPECT_EQ(CountOf(summary, "другие"), 0);
        // Each demo test must offer at least two setting blocks and at least one picture
        // reference.
        EXPECT_GE(CountOf(summary, "Блоки настроек"), 2);
        EXPECT_GT(CountOf(summary, "Ссылки на рисунки"), 0);
    }
}

// Authors edit the plain source; the enciphered test beside it must be built from exactly that text.
TEST(DemoTests, PlainSourcesMatchTheirTests) {
    // Every .tst file must have a .txt file of the same base name beside it. A missing .txt gives
    // an empty ReadFile result and so a mismatch.
    const QString dir = QStringLiteral(DEMO_DIR) + "/Tests";
    const QStringList tests = QDir(dir).entryList({"*.tst"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(tests.isEmpty());
    for (const QString& test : tests) {
        SCOPED_TRACE(test.toStdString());
        const ToolRun run = RunTool({"decode", test}, dir);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, ReadFile(dir + "/" + QFileInfo(test).completeBaseName() + ".txt"));
    }
}

// Each case encodes and decodes one text. The expected output shows that CR LF ends become LF, a
// missing last line end is added, a leading UTF-8 byte-order mark is dropped, an empty file stays
// empty, and a line of 300 bytes survives whole.
TEST_F(TsttoolTest, DecodeGivesBackThePlainText) {
    const struct {
        const char* name;
        QByteArray plain;
        QByteArray decoded;
    } cases[] = {
        {"LF lines", "A=1\nТЕКСТ=Привет, мир\n\nX = a=b\n", "A=1\nТЕКСТ=Привет, мир\n\nX = a=b\n"},
        {"CR LF lines", "A=1\r\nB=ёЁ\r\n", "A=1\nB=ёЁ\n"},
        {"no last line end", "A\nB", "A\nB\n"},
        {"byte-order mark", "\xEF\xBB\xBFX=1\n", "X=1\n"},
        {"empty file", "", ""},
        {"long line", QByteArray(300, 'x') + "Ж\n", QByteArray(300, 'x') + "Ж\n"},
    };
    // The same file names are reused in each case; WriteFile truncates, and encode is expected to
    // replace out.tst.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path("plain.txt"), c.plain);
        const ToolRun encode = Run({"encode", "--no-check", "plain.txt", "out.tst"});
        ASSERT_EQ(encode.exitCode, 0) << encode.err.toStdString();
        const ToolRun decode = Run({"decode", "out.tst"});
        EXPECT_EQ(decode.exitCode, 0);
        EXPECT_EQ(decode.out, c.decoded);
    }
}

TEST_F(TsttoolTest, RawBytesSurviveTheRoundTrip) {
    QByteArray line;
    // The line holds every byte value except 0, CR and LF: 253 bytes. CR and LF are left out
    // because they would split the line.
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '\r' && byte != '\n')
            line += static_cast<char>(byte);
    }
    const QByteArray plain = line + "\n" + line + "\n";
    WriteFile(Path("raw.txt"), plain);
    // --cp1251 takes the bytes as Windows-1251 as they stand, so no byte is rejected as invalid
    // UTF-8.
    ASSERT_EQ(Run({"encode", "--cp1251", "--no-check", "raw.txt", "raw.tst"}).exitCode, 0);

    const QByteArray tst = ReadFile(Path("raw.tst"));
    EXPECT_TRUE(tst.endsWith("\r\n"));
    EXPECT_EQ(tst.count("\r\n"), 2);
    // Each enciphered line must take two bytes per plain byte plus its CR LF. With 253 bytes that
    // is 2 × (506 + 2) = 1016 bytes for the two lines.
    EXPECT_EQ(tst.size(), 2 * (2 * line.size() + 2));

    EXPECT_EQ(Run({"decode", "--cp1251", "raw.tst"}).out, plain);
    // Without --cp1251, decode must give the same bytes converted to UTF-8 by the project's own
    // converter.
    const Utf8Text utf8 = Cp1251ToUtf8(plain.toStdString());
    EXPECT_EQ(Run({"decode", "raw.tst"}).out, QByteArray::fromStdString(utf8.Utf8()));
}

// Each bad text must give exit code 1 and a message naming the line and position, and must leave
// no bad.tst behind. The position counts characters, not bytes: the arrow is the 11th character of
// "B=стрелка →".
TEST_F(TsttoolTest, EncodeRefusesWhatTheTestFileCannotHold) {
    const struct {
        QByteArray plain;
        const char* message;
    } cases[] = {
        {"A=1\nB=стрелка →\n", "строка 2, позиция 11: символа «→» нет в кодировке Windows-1251"},
        {"A=1\nB=2\nC=\xFF\n", "строка 3, позиция 3: неверная последовательность байтов UTF-8"},
        {"A=1\rB=2\n", "строка 1: знак CR внутри строки"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        WriteFile(Path("bad.txt"), c.plain);
        const ToolRun run = Run({"encode", "bad.txt", "bad.tst"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        // The case loop reuses bad.tst, so this also shows that no earlier case wrote the file.
        EXPECT_FALSE(QFile::exists(Path("bad.tst")));
    }
}

TEST_F(TsttoolTest, EncodeWritesOnlyATestTheCheckFindsWhole) {
    QByteArray broken(SmallTest);
    // Question 1 keeps one CORRECT flag for its two answers. The reader then takes the next line,
    // QUESTION=2, as the missing flag, and the error surfaces in question 2.
    broken.replace("CORRECT=0\n", "");
    WriteFile(Path("broken.txt"), broken);
    const ToolRun refused = Run({"encode", "broken.txt", "broken.tst"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QString::fromUtf8("broken.txt: ошибка: строка 38, вопрос 2:")))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QString::fromUtf8("не записан в broken.tst")))
        << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("broken.tst")));
    // The check of the new test must leave no .tst file at all, neither the output nor a checked
    // copy.
    EXPECT_EQ(QDir(m_dir.path()).entryList({"*.tst"}), QStringList()) << "the checked copy is left behind";

    // Pictures are looked for beside the test being written.
    WriteFile(Path("good.txt"), SmallTest);
    const ToolRun noPictures = Run({"encode", "good.txt", "good.tst"});
    EXPECT_EQ(noPictures.exitCode, 1);
    EXPECT_TRUE(noPictures.err.contains(QString::fromUtf8("ошибка: нет файла рисунка")))
        << noPictures.err.toStdString();
    WritePictures();
    const ToolRun written = Run({"encode", "good.txt", "good.tst"});
    EXPECT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_EQ(Run({"check", "good.tst"}).exitCode, 0);

    // With --no-check the broken test is written all the same, and only the later check fails it
    // with code 1.
    EXPECT_EQ(Run({"encode", "--no-check", "broken.txt", "broken.tst"}).exitCode, 0);
    EXPECT_EQ(Run({"check", "broken.tst"}).exitCode, 1);
}

TEST_F(TsttoolTest, DecodeRefusesLinesThePlainFormCannotCarry) {
    const CipherKey key = CipherKey::BuiltIn();
    const std::string lines[] = {EncodeCryptedLine("A=1", key), EncodeCryptedLine("B=x\ny", key)};
    WriteFile(Path("split.tst"), QByteArray::fromStdString(JoinCrLfLines(lines, 2)));
    const ToolRun run = Run({"decode", "split.tst"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QString::fromUtf8("строка 2"))) << run.err.toStdString();
}

// The setting lines are shown with their grade count and time rule: TIMETYPE=1 with TIMENUM=10
// reads as minutes for the whole test, and TIMETYPE=2 with 30 reads as seconds per question.
TEST_F(TsttoolTest, CheckSummarisesAGoodTest) {
    WritePictures();
    const ToolRun run = EncodeAndCheck(SmallTest);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, QString());
    const QString summary = QString::fromUtf8(run.out);
    EXPECT_TRUE(summary.contains(QString::fromUtf8("Тема: Проверочный тест\n")));
    EXPECT_TRUE(summary.contains(QString::fromUtf8("1. Экзамен (оценок: 5; 10 мин на весь тест)")));
    EXPECT_TRUE(summary.contains(QString::fromUtf8("2. Зачёт (оценок: 2; 30 с на каждый вопрос)")));
    EXPECT_TRUE(summary.contains(
        QString::fromUtf8("Вопросы: 4 (выбор: 1, ввод: 1, соответствие: 1, порядок: 1, другие: 0)")));
    // Two references: sum.gif on question 1 and flag.gif on a matching item.
    EXPECT_EQ(CountOf(summary, "Ссылки на рисунки"), 2);
}

// A station fits a picture into its box; one drawn below half its size is named, by the box of its place.
TEST_F(TsttoolTest, CheckWarnsOfAPictureTheStationDrawsBelowHalfItsSize) {
    // Makes a real gray GIF of the given size, so the check can read its dimensions.
    const auto gif = [](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return MakeGif(image);
    };
    // A 500×200 picture fits the 250×250 box at scale 0.5, exactly half, and a 168×120 picture
    // fits its box whole, so no warning is expected.
    WriteFile(Path("sum.gif"), gif(500, 200));  // the question's 250×250 box: exactly half
    WriteFile(Path("flag.gif"), gif(168, 120)); // a matching item's box, whole
    ToolRun run = EncodeAndCheck(SmallTest);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.err.contains(QString::fromUtf8("предупреждение: вопрос"))) << run.err.toStdString();

    // 600×200 scaled to width 250 gives 250×83, a factor of about 0.42. For 80×400 the height 120
    // gives a factor of 0.3, and so 24×120. Both are below half, so both warn while the exit code
    // stays 0.
    WriteFile(Path("sum.gif"), gif(600, 200));
    WriteFile(Path("flag.gif"), gif(80, 400));
    run = EncodeAndCheck(SmallTest);
    EXPECT_EQ(run.exitCode, 0) << "a warning, not a fault";
    EXPECT_TRUE(run.err.contains(QString::fromUtf8("test.tst: предупреждение: вопрос 1: рисунок sum.gif "
                                                   "(600×200) станция покажет уменьшенным до 250×83, "
                                                   "меньше половины; целиком — по щелчку")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8("вопрос 3: рисунок flag.gif (80×400) станция покажет "
                                                   "уменьшенным до 24×120")))
        << run.err.toStdString();
}

// Each case changes one line of the small test; the check names the fault and fails.
TEST_F(TsttoolTest, CheckReportsFaults) {
    WritePictures();
    const struct {
        const char* from;
        const char* to;
        const char* message;
    } cases[] = {
        {"SCOUNT=2", "COUNT=2", "ошибка: строка 3: ожидалась строка SCOUNT=…, а в файле «COUNT=2»"},
        {"TIMENUM=30", "TIMENUM=30s",
         "ошибка: строка 19: ожидалось целое число: TIMENUM (блок настроек 2), а указано «30s»"},
        {"ANSWERS=2\nANSWER=0четыре", "ANSWERS=12\nANSWER=0четыре",
         "ошибка: строка 31, вопрос 1: число ответов 12 больше наибольшего 11"},
        {"QUESTIONS=4", "QUESTIONS=5",
         "ошибка: строка 68, вопрос 5: ожидалось целое число: сложность (строка DIFFICULTY=0..4), а файл "
         "кончился; QUESTIONS=5 объявляет больше вопросов, чем их в файле"},
        // The second flag missing: the next question's opening line is taken for it.
        {"CORRECT=1\nCORRECT=0\n", "CORRECT=1\n",
         "ошибка: строка 38, вопрос 2: ожидалось целое число: число строк текста вопроса, а указано «Столица "
         "России — ...»; возможно, в вопросе 1 строк больше или меньше, чем нужно"},
        {"SDEFAULT=1\nSETTING=1\nNAME=Экзамен\nEACHTYPE=1,2,3,4,5\n", "SDEFAULT=1\nSETTING=1\nNAME=Экзамен\n",
         "ошибка: строка 7: ожидалась строка EACHTYPE=…"},
        {"TEXTLINES=1\nTEXT=По порядку.", "TEXTLINES=2147483647\nTEXT=По порядку.",
         "ошибка: строка 68, вопрос 4: файл кончился на строке 7 текста вопроса из 2147483647, объявленных в "
         "строке 61"},
        {"PICTURE=sum.gif", "PICTURE=summa.gif", "ошибка: нет файла рисунка"},
        {"SDEFAULT=1", "SDEFAULT=3", "ошибка: SDEFAULT=3: блока с таким номером нет"},
        {"DIFFICULTY=3", "DIFFICULTY=5", "ошибка: строка 60, вопрос 4: сложность 5 вне 0..4"},
        {"BALL=5", "BALL=-3", "ошибка: строка 8: BALL: число оценок -3 вне 1..10 (блок настроек 1)"},
        {"MATCH=1", "MATCH=3", "ошибка: вопрос 3: левому элементу 1 сопоставлен правый элемент 3"},
        {"ANSWER=0пять", "ANSWER=0пять|шесть", "ошибка: вопрос 1: знак «|»"},
        {"TEXT=По порядку.", "DIFFICULTY=3", "ошибка: строка 62: протокол результатов примет эту строку"},
        {"DIFFICULTY=2", "D=2", "ошибка: строка 60: протокол результатов примет эту строку за сложность"},
        {"DIFFICULTY=3", "D=3", "ошибка: вопрос 4: строка сложности без ключа DIFFICULTY"},
        // The server splits a typed answer at commas: a key with one is never hit.
        {"TYPEDANSWER=Москва", "TYPEDANSWER=Москва, Питер",
         "ошибка: вопрос 2: ответ «Москва, Питер» не будет засчитан ни одному ученику: сервер делит ответ по "
         "запятым на попытки и не засчитывает пустой"},
        {"TYPEDANSWER=Москва",
         "TYPEDANSWER= ", "ошибка: вопрос 2: ответ «» не будет засчитан ни одному ученику"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        QByteArray plain(SmallTest);
        // A case whose "from" text is no longer in SmallTest stops here, instead of checking a
        // test that the replacement left unchanged.
        ASSERT_TRUE(plain.contains(c.from));
        // The line numbers in the expected messages count lines of SmallTest after the
        // replacement.
        plain.replace(c.from, c.to);
        const ToolRun run = EncodeAndCheck(plain);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
    }
}

TEST_F(TsttoolTest, UnknownKindIsAWarningOnly) {
    WritePictures();
    QByteArray plain(SmallTest);
    // The TYPEDANSWER line goes too, since kind 7 is given no answer lines. The summary must then
    // count the question under "другие", with exit code 0.
    plain.replace("KIND=1\nTYPEDANSWER=Москва\n", "KIND=7\n");
    const ToolRun run = EncodeAndCheck(plain);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(QString::fromUtf8("предупреждение: вопрос 2: вид 7")))
        << run.err.toStdString();
    EXPECT_EQ(CountOf(QString::fromUtf8(run.out), "другие"), 1);
}

TEST_F(TsttoolTest, KeyComesFromTheOptionThenServerIni) {
    std::array<uint8_t, 128> bytes{};
    // A varied 128-byte key made from the index, so that it differs from the built-in key.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    const QString hex = HexOf(bytes);
    WriteFile(Path("plain.txt"), "TESTTHEME=Ключ\n");

    // The key is given once as a separate argument and once in the --key=value form; both
    // spellings must work.
    ASSERT_EQ(Run({"encode", "--no-check", "--key", hex, "plain.txt", "option.tst"}).exitCode, 0);
    EXPECT_EQ(Run({"decode", "--key=" + hex, "option.tst"}).out, QByteArray("TESTTHEME=Ключ\n"));
    // Decoding without the key, with no server.ini yet, must not give back the text.
    EXPECT_NE(Run({"decode", "option.tst"}).out, QByteArray("TESTTHEME=Ключ\n"));

    // The server.ini has a comment line and CR LF ends. Getting a file identical to option.tst
    // shows that the CIPHERKEY found there is used, and that encoding with a given key always
    // gives the same bytes.
    WriteFile(Path("server.ini"), "; key of this classroom\r\nCIPHERKEY=" + hex.toLatin1() + "\r\n");
    ASSERT_EQ(Run({"encode", "--no-check", "plain.txt", "ini.tst"}).exitCode, 0);
    EXPECT_EQ(ReadFile(Path("ini.tst")), ReadFile(Path("option.tst")));

    // A key too short to be valid must stop decode with code 2 and name the ini key in the error.
    WriteFile(Path("server.ini"), "CIPHERKEY=12\r\n");
    const ToolRun bad = Run({"decode", "ini.tst"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("server.ini: CIPHERKEY")) << bad.err.toStdString();
}

// Exit code 0 is for help and version, 2 for a command that never started (bad arguments, a
// missing input file), and 1 for a failure after the start, such as an output path in a directory
// that does not exist.
TEST_F(TsttoolTest, ArgumentsAreChecked) {
    WriteFile(Path("plain.txt"), "A=1\n");
    // a.tst must exist, so cases that pass argument parsing reach a real file.
    ASSERT_EQ(Run({"encode", "--no-check", "plain.txt", "a.tst"}).exitCode, 0);
    const ArgumentsCase cases[] = {
        {{}, 2, "Использование"},
        {{"--help"}, 0, "tsttool encode"},
        {{"encode", "--help"}, 0, "tsttool encode"},
        {{"decode", "-h"}, 0, "tsttool decode"},
        {{"check", "--help"}, 0, "tsttool check"},
        {{"--help"}, 0, "Код завершения: 0"},
        {{"--version"}, 0, "tsttool " TS_VERSION},
        {{"check", "--help"}, 0, "2 — команда не начата"},
        {{"frob"}, 2, "неизвестная команда frob"},
        {{"check"}, 2, "команде check нужно файлов: 1, указано: 0"},
        {{"decode", "a.tst", "b.tst"}, 2, "команде decode нужно файлов: 1, указано: 2"},
        {{"check", "--cp1251", "a.tst"}, 2, "неизвестный параметр --cp1251"},
        {{"decode", "--key"}, 2, "после --key"},
        {{"decode", "--key", "12", "a.tst"}, 2, "--key: CIPHERKEY"},
        {{"decode", "missing.tst"}, 2, "missing.tst: File not found"},
        {{"check", "missing.tst"}, 2, "missing.tst: File not found"},
        {{"encode", "missing.txt", "b.tst"}, 2, "missing.txt"},
        {{"encode", "plain.txt", "nodir/b.tst"}, 1, "nodir/b.tst"},
        {{"check", "--no-check", "a.tst"}, 2, "неизвестный параметр --no-check"},
        {{"--version"}, 0, "tsttool "},
        {{"--help"}, 0, "tsttool --version"},
    };
    ExpectRuns(cases);
}

// A Moodle bank with a picture, a question left out and a "|": the test is written with its picture
// under a name of its own, the server's key, the options' setting block, and all that changed listed.
TEST_F(TsttoolTest, ImportWritesTheTestItsPicturesAndWhatItLeftOut) {
    // A red 6×4 PNG is embedded in the Moodle XML as base64 and referred to through
    // @@PLUGINFILE@@. The import must convert it to GIF.
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QByteArray png = EncodeImage(image, "PNG");
    WriteFile(Path("bank.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n"
              "<question type=\"multichoice\"><name><text>Флаг</text></name><questiontext format=\"html\">"
              "<text><![CDATA[<p>Чей флаг?</p><img src=\"@@PLUGINFILE@@/f.png\">]]></text>"
              "<file name=\"f.png\" path=\"/\" encoding=\"base64\">" +
                  png.toBase64() +
                  "</file></questiontext><single>true</single>"
                  "<answer fraction=\"100\"><text>Россия</text></answer>"
                  "<answer fraction=\"0\"><text>Франция | Италия</text></answer></question>\n"
                  "<question type=\"essay\"><name><text>Сочинение</text></name><questiontext><text>О лете"
                  "</text></questiontext></question>\n</quiz>\n");
    // A different non-zero key in server.ini. Since the imported test later decodes without --key,
    // import must use this server key.
    std::array<uint8_t, 128> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 53 + 7);
    WriteFile(Path("server.ini"), "CIPHERKEY=" + HexOf(bytes).toLatin1() + "\r\n");

    const ToolRun run =
        Run({"import", "--grades", "60", "--time=test:20", "--theme", "Флаги", "bank.xml", "Флаги 5.tst"});
    // Exit code 1 because problems were reported, even though the test is written. stderr must be
    // exactly the two problem lines: the "|" replacement in question 1 and the essay that was left
    // out.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              QString::fromUtf8(
                  "bank.xml: вопрос 1 банка, 1 в тесте «Флаг»: знак «|» заменён на «¦»: «|» разделяет поля, "
                  "когда вопрос идёт на станцию\n"
                  "bank.xml: вопрос 2 банка «Сочинение»: не перенесён: эссе: ответ проверяет "
                  "преподаватель\n"));
    const QString summary = QString::fromUtf8(run.out);
    EXPECT_TRUE(summary.contains(QString::fromUtf8("Тема: Флаги\n"))) << run.out.toStdString();
    // --grades 60 gives one threshold and so two grades; --time=test:20 gives 20 minutes for the
    // whole test.
    EXPECT_TRUE(summary.contains(QString::fromUtf8("1. Оценок: 2, 20 мин на весь тест")))
        << run.out.toStdString();
    EXPECT_EQ(CountOf(summary, QString::fromUtf8("выбор")), 1);
    EXPECT_EQ(CountOf(summary, QString::fromUtf8("Ссылки на рисунки")), 1);
    // The first picture is named from the test file's stem plus "_1", and its bytes must start
    // with a GIF header.
    EXPECT_TRUE(ReadFile(Path("flagi_5_1.gif")).startsWith("GIF8"));

    const ToolRun check = Run({"check", "Флаги 5.tst"});
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    const QByteArray plain = Run({"decode", "Флаги 5.tst"}).out;
    // The decoded text shows the option values as stored: the threshold, TIMETYPE=1 and
    // TIMENUM=20.
    EXPECT_TRUE(plain.contains("SIST=60\nTIMETYPE=1\nTIMENUM=20\n")) << plain.toStdString();
    EXPECT_TRUE(plain.contains("HASPICTURE=1\nPICTURE=flagi_5_1.gif\n")) << plain.toStdString();

    // Without any question to carry nothing is written.
    WriteFile(Path("essays.txt"), "::Эссе::О зиме {}\n");
    // A GIFT essay is the only question, so nothing is carried over and no file may be written.
    const ToolRun none = Run({"import", "essays.txt", "essays.tst"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains(QString::fromUtf8("ни один вопрос не перенесён, тест не записан")));
    EXPECT_FALSE(QFile::exists(Path("essays.tst")));
}

TEST_F(TsttoolTest, ImportArgumentsAreChecked) {
    WriteFile(Path("bank.txt"), "::a:: 2+2? {=4}\n");
    const ArgumentsCase cases[] = {
        {{"import", "--help"}, 0, "--grades ПОРОГИ"},
        {{"import", "bank.txt"}, 2, "команде import нужно файлов: 2, указано: 1"},
        {{"import", "--time", "20", "bank.txt", "a.tst"},
         2,
         "--time: нужно none, test:МИНУТЫ или question:СЕКУНДЫ"},
        {{"import", "--grades", "50;70", "bank.txt", "a.tst"}, 2, "--grades: нужны проценты через запятую"},
        {{"import", "--grades", "70,50", "bank.txt", "a.tst"}, 2, "пороги оценок растут от 0 до 100 %: 50"},
        {{"import", "--points", "x", "bank.txt", "a.tst"}, 2, "--points: нужно целое число баллов"},
        {{"import", "--format", "csv", "bank.txt", "a.tst"}, 2, "--format: moodle, gift или aiken"},
        {{"import", "--points"}, 2, "после --points нужно значение"},
        {{"import", "missing.xml", "a.tst"}, 2, "не удаётся прочитать файл missing.xml"},
        {{"import", "--format", "moodle", "bank.txt", "a.tst"}, 2, "bank.txt: Moodle XML, строка 1"},
        {{"import", "bank.txt", "nodir/a.tst"}, 1, "не удаётся записать тест nodir/a.tst"},
        {{"import", "--format=gift", "--points=2", "bank.txt", "a.tst"}, 0, "ввод: 1"},
    };
    ExpectRuns(cases);
}

} // namespace
