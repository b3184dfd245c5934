/*
 * Tests TestDocument over copies of the demo tests: saving back both the enciphered and plain
 * forms byte for byte, undo and redo of each kind of edit, limits that refuse an edit without a
 * trace, saves that fail without touching the old file, the key taken from a server.ini beside the
 * test, where an opening fault is reported, how pictures are placed beside the test, and that the
 * in-memory check agrees with the check of the saved file. DemoCopy gives each test its own
 * directory, so saves never touch the demo. Lines renders a document as the lines its file would
 * hold, the measure most edit tests compare.
 */
#include "testdocument.h"

#include "apperror.h"
#include "cp1251.h"
#include "questionparts.h"
#include "storedpath.h"
#include "testcheck.h"
#include "testfile.h"
#include "testwriter.h"
#include "textreader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

using QuestionParts::Column;

std::string Stored(const QString& native) {
    return NativeToStored(native.toStdString());
}

// An unreadable or missing file gives an empty array, so a comparison with it fails as a mismatch
// rather than an error.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy of a demo test (and its plain source) in a folder of its own, without the demo's server.ini.
class DemoCopy {
  public:
    // Both forms are copied; the results of QFile::copy are not checked, so a missing demo file
    // shows up later when it is opened.
    explicit DemoCopy(const char* name) {
        for (const char* suffix : {".tst", ".txt"}) {
            const QString file = QLatin1String(name) + QLatin1String(suffix);
            QFile::copy(QStringLiteral(DEMO_DIR "/Tests/") + file, m_dir.filePath(file));
        }
        m_name = QLatin1String(name);
    }
    QString Path(const char* suffix) const { return m_dir.filePath(m_name + QLatin1String(suffix)); }
    // Path names the copy that is saved over, Original the demo file it is compared with.
    QString Original(const char* suffix) const {
        return QStringLiteral(DEMO_DIR "/Tests/") + m_name + QLatin1String(suffix);
    }
    QString Dir() const { return m_dir.path(); }

  private:
    QTemporaryDir m_dir;
    QString m_name;
};

class DemoSavedBack : public ::testing::TestWithParam<const char*> {};

// The demo tests hold every kind, pictures in questions and items, blocks of every time rule.
TEST_P(DemoSavedBack, GivesTheSameBytesInBothForms) {
    const DemoCopy demo(GetParam());
    // Each form is opened, saved in place and compared with the demo file it was copied from.
    for (const char* suffix : {".tst", ".txt"}) {
        TestDocument document;
        document.Open(Stored(demo.Path(suffix)));
        // Only the ".tst" suffix expects the enciphered form; ".txt" expects plain.
        EXPECT_EQ(document.Form(), *suffix == '.' && suffix[1] == 't' && suffix[2] == 's'
                                       ? TestForm::Enciphered
                                       : TestForm::Plain);
        document.Save();
        EXPECT_EQ(Bytes(demo.Path(suffix)), Bytes(demo.Original(suffix))) << suffix;
    }
    // The plain source saved enciphered is the demo's test file.
    TestDocument plain;
    plain.Open(Stored(demo.Path(".txt")));
    const QString copy = demo.Dir() + QStringLiteral("/copy.tst");
    // The plain source written enciphered must equal the demo's .tst, so both forms carry the same
    // test.
    plain.SaveAs(Stored(copy), TestForm::Enciphered);
    EXPECT_EQ(Bytes(copy), Bytes(demo.Original(".tst")));
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoSavedBack, ::testing::Values("geography", "informatics", "physics"));

std::vector<std::string> Lines(const TestDocument& document) {
    return TestFileLines(document.Test());
}

const TQuestion& Question(const TestDocument& document, int q) {
    return document.Test().Questions[static_cast<std::size_t>(q)];
}

// The first question of a kind in the test.
int FirstOfKind(const TestDocument& document, QuestionKind kind) {
    for (int q = 1; q <= document.Test().QuestionCount; ++q)
        if (Question(document, q).Kind == kind)
            return q;
    return 0;
}

// Works on a copy of question q; the document changes only when the copy is given to EditQuestion.
TQuestion Changed(const TestDocument& document, int q, const std::function<void(TQuestion&)>& change) {
    TQuestion question = Question(document, q);
    change(question);
    return question;
}

// Each edit changes what would be written, its undo gives back every line, its redo the edited ones.
TEST(TestDocumentEdits, EachIsUndoneAndRedoneToTheLine) {
    struct Case {
        const char* name;
        std::function<void(TestDocument&)> edit;
        // done checks that the edit did what its name says; for the cases that return true the
        // changed lines are the only check.
        std::function<bool(const TestDocument&)> done;
    };
    const Case cases[] = {
        {"theme",
         [](TestDocument& d) {
             TestHeader header = d.Header();
             header.theme = ToCp1251("Механика");
             d.EditHeader(header);
         },
         [](const TestDocument& d) { return d.Test().TestTheme == ToCp1251("Механика"); }},
        {"default block",
         [](TestDocument& d) {
             TestHeader header = d.Header();
             header.defaultBlock = 2;
             d.EditHeader(header);
         },
         [](const TestDocument& d) { return d.Test().Settings.SDefault == 2; }},
        {"block's scale and time",
         [](TestDocument& d) {
             TTestSett block = d.Test().Settings.Setts[2];
             block.Ball = 3;
             block.Sist[2] = 40;
             block.Sist[3] = 80;
             block.TimeType = 1;
             block.TimeNum = 10;
             d.EditBlock(2, block);
         },
         [](const TestDocument& d) {
             const TTestSett& b = d.Test().Settings.Setts[2];
             return b.Ball == 3 && b.Sist[3] == 80 && b.TimeType == 1 && b.TimeNum == 10;
         }},
        {"block added", [](TestDocument& d) { d.AddBlock(); },
         [](const TestDocument& d) { return d.Test().Settings.SCount == 5; }},
        {"default block removed", [](TestDocument& d) { d.RemoveBlock(1); },
         [](const TestDocument& d) {
             const Tsetting& s = d.Test().Settings;
             // After the default block 1 is removed, block 1 is again the default, and the check
             // reads the name of the block now first.
             return s.SCount == 3 && s.SDefault == 1 && s.Setts[1].Name.starts_with(ToCp1251("Экспресс"));
         }},
        {"last block removed", [](TestDocument& d) { d.RemoveBlock(4); },
         [](const TestDocument& d) {
             return d.Test().Settings.SCount == 3 && d.Test().Settings.SDefault == 1;
         }},
        {"question added first", [](TestDocument& d) { d.AddQuestion(0, QuestionKind::Typed); },
         [](const TestDocument& d) { return Question(d, 1).Kind == QuestionKind::Typed; }},
        {"question duplicated", [](TestDocument& d) { d.DuplicateQuestion(2); },
         [](const TestDocument& d) { return Question(d, 3).TextLines == Question(d, 2).TextLines; }},
        {"question removed", [](TestDocument& d) { d.RemoveQuestion(1); },
         [](const TestDocument& d) { return d.Test().QuestionCount == 10; }},
        {"question moved", [](TestDocument& d) { d.MoveQuestion(1, 4); },
         [](const TestDocument& d) {
             return Question(d, 4).TextLines[0].starts_with(ToCp1251("Цепь собрана"));
         }},
        {"text lines",
         [](TestDocument& d) {
             d.EditQuestion(1, Changed(d, 1, [](TQuestion& q) { q.TextLines = {"a", "b", "c"}; }));
         },
         [](const TestDocument& d) { return Question(d, 1).TextLines.size() == 3; }},
        {"difficulty",
         [](TestDocument& d) { d.EditQuestion(1, Changed(d, 1, [](TQuestion& q) { q.Difficulty = 4; })); },
         [](const TestDocument& d) { return Question(d, 1).Difficulty == 4; }},
        {"picture taken off",
         [](TestDocument& d) { d.EditQuestion(1, Changed(d, 1, [](TQuestion& q) { q.HasPicture = 0; })); },
         [](const TestDocument& d) { return Question(d, 1).HasPicture == 0; }},
        {"kind",
         [](TestDocument& d) {
             d.EditQuestion(
                 1, Changed(d, 1, [](TQuestion& q) { QuestionParts::SetKind(q, QuestionKind::Ordering); }));
         },
         [](const TestDocument& d) { return Question(d, 1).Kind == QuestionKind::Ordering; }},
        {"choice ticked",
         [](TestDocument& d) {
             const int q = FirstOfKind(d, QuestionKind::Choice);
             // Flipping with ^= changes the tick whatever it was, so the edit always changes a
             // line.
             d.EditQuestion(q, Changed(d, q, [](TQuestion& question) { question.Correct[1] ^= 1; }));
         },
         [](const TestDocument&) { return true; }},
        {"typed answer",
         [](TestDocument& d) {
             const int q = FirstOfKind(d, QuestionKind::Typed);
             d.EditQuestion(q, Changed(d, q, [](TQuestion& question) { question.TypedAnswer = "x"; }));
         },
         [](const TestDocument& d) {
             return Question(d, FirstOfKind(d, QuestionKind::Typed)).TypedAnswer == "x";
         }},
        {"matching right item removed",
         [](TestDocument& d) {
             const int q = FirstOfKind(d, QuestionKind::Matching);
             d.EditQuestion(q, Changed(d, q, [](TQuestion& question) {
                                QuestionParts::RemoveItem(question, Column::Right, 1);
                            }));
         },
         [](const TestDocument&) { return true; }},
        {"ordering items swapped",
         [](TestDocument& d) {
             const int q = FirstOfKind(d, QuestionKind::Ordering);
             d.EditQuestion(q, Changed(d, q, [](TQuestion& question) {
                                QuestionParts::MoveItem(question, Column::Left, 1, 2);
                            }));
         },
         [](const TestDocument&) { return true; }},
    };
    const DemoCopy demo("physics");
    for (const Case& c : cases) {
        // Every case opens the same unsaved copy afresh, so each starts from the demo's lines.
        TestDocument document;
        document.Open(Stored(demo.Path(".tst")));
        const std::vector<std::string> before = Lines(document);
        c.edit(document);
        const std::vector<std::string> after = Lines(document);
        EXPECT_NE(after, before) << c.name;
        EXPECT_TRUE(c.done(document)) << c.name;
        EXPECT_TRUE(document.Modified()) << c.name;
        // Undo must give back every line and clear Modified; redo must give exactly the edited
        // lines.
        document.UndoStack().undo();
        EXPECT_EQ(Lines(document), before) << c.name;
        EXPECT_FALSE(document.Modified()) << c.name;
        document.UndoStack().redo();
        EXPECT_EQ(Lines(document), after) << c.name;
    }
}

TEST(TestDocumentEdits, LettersTypedIntoOneFieldAreUndoneAtOnce) {
    // A document with no file is expected to hold question 1 to edit.
    TestDocument document;
    const std::vector<std::string> before = Lines(document);
    std::string text;
    for (const char letter : std::string("abc")) {
        text += letter;
        // Three edits given the same third argument 7 (text a, ab, abc) count as one command; the
        // Difficulty edit without it is a second, so the stack holds 2.
        document.EditQuestion(1, Changed(document, 1, [&](TQuestion& q) { q.TextLines = {text}; }), 7);
    }
    document.EditQuestion(1, Changed(document, 1, [](TQuestion& q) { q.Difficulty = 2; }));
    EXPECT_EQ(document.UndoStack().count(), 2);
    document.UndoStack().undo();
    EXPECT_EQ(Question(document, 1).TextLines, std::vector<std::string>{"abc"});
    document.UndoStack().undo();
    EXPECT_EQ(Lines(document), before);
}

// ADD_FAILURE, unlike FAIL, does not return, so the checks that lines and command count are
// unchanged still run after an accepted edit.
void ExpectRefused(TestDocument& document, const std::function<void()>& edit, const char* message) {
    const std::vector<std::string> before = Lines(document);
    const int commands = document.UndoStack().count();
    try {
        edit();
        ADD_FAILURE() << "accepted: " << message;
    } catch (const AppError& error) {
        EXPECT_EQ(error.Text(), Utf8Text(message));
    }
    EXPECT_EQ(Lines(document), before) << message;
    EXPECT_EQ(document.UndoStack().count(), commands) << message;
}

TEST(TestDocumentLimits, GiveTheirMessageAndLeaveTheTestAsItWas) {
    TestDocument document;
    // Typed questions are appended at the end (position = current count) until the limit; the
    // expected message names 500.
    while (document.Test().QuestionCount < Limits::MaxQuestions)
        document.AddQuestion(document.Test().QuestionCount, QuestionKind::Typed);
    ExpectRefused(
        document, [&] { document.AddQuestion(1, QuestionKind::Choice); },
        "В тесте может быть не больше 500 вопросов");
    ExpectRefused(
        document, [&] { document.DuplicateQuestion(1); }, "В тесте может быть не больше 500 вопросов");

    while (document.Test().Settings.SCount < Limits::MaxSettingBlocks)
        document.AddBlock();
    ExpectRefused(
        document, [&] { document.AddBlock(); }, "В тесте может быть не больше 100 блоков настроек");

    // Ball 11 is one beyond the 10 the expected message names.
    TTestSett block = document.Test().Settings.Setts[1];
    block.Ball = 11;
    ExpectRefused(
        document, [&] { document.EditBlock(1, block); }, "В шкале может быть не больше 10 оценок");

    TQuestion crowded = QuestionParts::NewQuestion(QuestionKind::Choice);
    // The count is set directly, since AddItem would itself refuse the item, so the limit checked
    // is EditQuestion's.
    crowded.AnswerCount = Limits::MaxItems + 1;
    ExpectRefused(
        document, [&] { document.EditQuestion(2, crowded); }, "У вопроса может быть не больше 11 ответов");
}

TEST(TestDocumentSave, AFailedWriteLeavesTheOldFile) {
    const DemoCopy demo("physics");
    const QString path = demo.Path(".tst");
    TestDocument document;
    document.Open(Stored(path));
    const QByteArray old = Bytes(path);
    // A text the file cannot carry: nothing is written.
    document.EditQuestion(1, Changed(document, 1, [](TQuestion& q) { q.TextLines = {"a\rb"}; }));
    // A line holding \r cannot be written: Save throws, the file keeps its bytes and the document
    // stays modified.
    EXPECT_THROW(document.Save(), AppError);
    EXPECT_EQ(Bytes(path), old);
    EXPECT_TRUE(document.Modified());
    document.UndoStack().undo();

#ifdef Q_OS_LINUX
    // A file system that stops taking bytes half-way through the test (a full disk, a quota).
    document.DuplicateQuestion(1);
    // A 1000-byte file size limit makes the write fail part-way; SIGXFSZ is ignored so the process
    // is not killed and the write fails instead. Both are restored before any check.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    bool failed = false;
    try {
        document.Save();
    } catch (const AppError&) {
        failed = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(failed);
    EXPECT_EQ(Bytes(path), old);
    // The directory holds only the .tst and .txt copies; a third entry would be a leftover
    // temporary file.
    EXPECT_EQ(QDir(demo.Dir()).entryList(QDir::Files).size(), 2) << "a temporary file was left";
    // With the limit lifted the same save succeeds, and the duplicated question changes the file.
    document.Save();
    EXPECT_NE(Bytes(path), old);
#endif
}

TEST(TestDocumentSave, TakesTheKeyOfTheServerIniBesideTheTest) {
    QTemporaryDir dir;
    std::string hex;
    // 128 bytes, byte i being (i*37+11) mod 256 in two hex digits: i=0 gives 0b, i=1 gives 30.
    for (int i = 0; i < 128; ++i)
        hex += QByteArray::number((i * 37 + 11) % 256, 16).rightJustified(2, '0').toStdString();
    QFile ini(dir.filePath("server.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("CIPHERKEY=" + hex + "\r\n").c_str());
    ini.close();

    TestDocument document;
    const std::string path = Stored(dir.filePath("own.tst"));
    // A new document saved into that directory takes the key; its first line, deciphered with it,
    // reads the program version.
    document.SaveAs(path, TestForm::Enciphered);
    EXPECT_EQ(document.Key(), CipherKey::FromHex(hex));
    TextReader file = TextReader::Open(path);
    EXPECT_EQ(ReadCryptedLine(file, CipherKey::FromHex(hex)), "PROGRAMVERSION=" TS_VERSION);

    // Reopening gives no key, so Open must find the same server.ini to read the test back.
    TestDocument reopened;
    reopened.Open(path);
    EXPECT_EQ(reopened.Test().TestTheme, document.Test().TestTheme);
}

TEST(TestDocumentOpen, NamesTheFileTheLineAndTheQuestionOfAFault) {
    const DemoCopy demo("physics");
    QFile plain(demo.Path(".txt"));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    QByteArray text = plain.readAll();
    plain.close();
    // replace changes every occurrence of a difficulty of 1 followed by text lines into a
    // non-number.
    text.replace("DIFFICULTY=1\nTEXTLINES=", "DIFFICULTY=x\nTEXTLINES=");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly | QIODevice::Truncate));
    plain.write(text);
    plain.close();

    TestDocument document;
    const std::vector<std::string> before = Lines(document);
    try {
        document.Open(Stored(demo.Path(".txt")));
        FAIL() << "a faulty test was opened";
    } catch (const AppError& error) {
        // The message must hold the file's path and the words for line and question.
        const std::string message = error.Message().Utf8();
        EXPECT_NE(message.find(demo.Path(".txt").toStdString()), std::string::npos) << message;
        EXPECT_NE(message.find("строка "), std::string::npos) << message;
        EXPECT_NE(message.find("вопрос "), std::string::npos) << message;
    }
    // A failed open leaves the document's previous test as it was.
    EXPECT_EQ(Lines(document), before);
}

// A solid 40×30 PNG; the path is returned so a call can be passed straight on.
QString WritePng(const QString& path, QColor colour) {
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(colour);
    image.save(path, "PNG");
    return path;
}

TEST(TestDocumentPictures, AreGifFilesBesideTheTestUnderSafeNames) {
    QTemporaryDir tests;
    QTemporaryDir elsewhere;
    TestDocument document;
    // Before the document has a path there is no directory beside the test, so placing a picture
    // throws.
    EXPECT_THROW(document.PlacePicture(Stored(WritePng(elsewhere.filePath("a.png"), Qt::red))), AppError);
    document.SaveAs(Stored(tests.filePath("t.tst")), TestForm::Enciphered);

    const std::string red = Stored(WritePng(elsewhere.filePath("Карта мира.png"), Qt::red));
    // A PNG from elsewhere becomes a GIF beside the test under a lowercase Latin name, with spaces
    // as underscores.
    EXPECT_EQ(document.PlacePicture(red), "karta_mira.gif");
    EXPECT_TRUE(Bytes(tests.filePath("karta_mira.gif")).startsWith("GIF8"));
    EXPECT_EQ(document.PlacePicture(red), "karta_mira.gif"); // the same picture again: the same file
    const std::string blue = Stored(WritePng(elsewhere.filePath("карта мира.png"), Qt::blue));
    // A different picture whose name maps to the same one gets the suffix _2 rather than
    // overwriting.
    EXPECT_EQ(document.PlacePicture(blue), "karta_mira_2.gif");

    const QString gif = tests.filePath("Флаг.gif");
    QFile::copy(tests.filePath("karta_mira.gif"), gif);
    // A GIF already beside the test keeps its own name, returned in CP1251.
    EXPECT_EQ(document.PlacePicture(Stored(gif)), ToCp1251("Флаг.gif")); // beside the test already

    QFile text(elsewhere.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // A file that does not decode as a picture is refused, whatever its suffix.
    EXPECT_THROW(document.PlacePicture(Stored(text.fileName())), AppError);
}

TEST(TestDocumentPictures, FollowTheTestSavedElsewhere) {
    const DemoCopy demo("geography");
    // DemoCopy copies only the test files, so the flags are copied beside the copy by hand.
    for (const char* gif : {"flag_russia.gif", "flag_france.gif", "flag_italy.gif", "flag_germany.gif"})
        QFile::copy(QStringLiteral(DEMO_DIR "/Tests/") + QLatin1String(gif),
                    demo.Dir() + '/' + QLatin1String(gif));
    TestDocument document;
    document.Open(Stored(demo.Path(".tst")));
    QTemporaryDir other;
    // Saving to another directory copies the pictures the test names; one of them is checked.
    document.SaveAs(Stored(other.filePath("copy.tst")), TestForm::Enciphered);
    EXPECT_TRUE(QFile::exists(other.filePath("flag_russia.gif")));
}

// The editor's problem list holds what tsttool check says of the saved file, each with its question.
TEST(TestDocumentCheck, FindsWhatTsttoolCheckFindsWithTheQuestion) {
    const DemoCopy demo("physics");
    TestDocument document;
    document.Open(Stored(demo.Path(".tst")));
    const int q = FirstOfKind(document, QuestionKind::Matching);
    // One matching key and the first text line of question 1 are spoiled, so faults are expected
    // for both questions.
    document.EditQuestion(q, Changed(document, q, [](TQuestion& question) { question.MatchKey[1] = 9; }));
    document.EditQuestion(1, Changed(document, 1, [](TQuestion& question) { question.TextLines[0] += "|"; }));

    // The check of the unsaved test must list the same faults, in the same order and with the same
    // questions, as the check of the file written from it.
    const TestCheck model = CheckTest(document.Test(), document.Path(), document.Key());
    document.Save();
    const TestCheck file = CheckTestFile(document.Path(), document.Key());
    ASSERT_EQ(model.faults.size(), file.faults.size());
    for (std::size_t i = 0; i < file.faults.size(); ++i) {
        EXPECT_EQ(model.faults[i].text, file.faults[i].text);
        EXPECT_EQ(model.faults[i].question, file.faults[i].question);
    }
    std::vector<int32_t> questions;
    for (const CheckFinding& fault : model.faults)
        questions.push_back(fault.question);
    // Without the demo's pictures beside the copy, those faults are about the test as a whole (0).
    EXPECT_NE(std::find(questions.begin(), questions.end(), 1), questions.end());
    EXPECT_NE(std::find(questions.begin(), questions.end(), q), questions.end());
}

} // namespace
