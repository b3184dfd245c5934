/*
 * Holds the test being edited, with its file, form and key, and turns every edit into a command on
 * a QUndoStack. Each edit method builds the new value on a copy, checks the format's limits and
 * throws AppError before pushing anything. The push runs the command's redo, which changes m_test
 * through DocumentAccess and emits Changed; undo reverses it the same way. Opening, starting anew
 * and saving deal with the whole model. A plain file is enciphered in memory so one reader serves
 * both forms, and replacing the model clears the undo stack, whose commands belong to the old
 * model.
 */
#include "testdocument.h"

#include "apperror.h"
#include "cp1251.h"
#include "plainform.h"
#include "questionparts.h"
#include "serverconfig.h"
#include "settingline.h"
#include "storedpath.h"
#include "testfile.h"
#include "testpictures.h"
#include "testwriter.h"
#include "textreader.h"

#include <QUndoCommand>

#include <algorithm>
#include <utility>

// The undo commands' only way to the document's private model and its Changed signal; they write
// m_test directly and announce what changed, on redo and undo alike.
struct DocumentAccess {
    static TestSlot& Model(TestDocument& document) { return document.m_test; }
    static void Announce(TestDocument& document, TestChange change) { Q_EMIT document.Changed(change); }
};

namespace {

std::size_t At(int32_t i) {
    return static_cast<std::size_t>(i);
}

// One part of the test (the header, a block, the blocks, a question) replaced by another value of it.
template <typename T> class ValueCommand : public QUndoCommand {
  public:
    using Get = T (*)(const TestSlot&, int32_t);
    using Put = void (*)(TestSlot&, int32_t, const T&);

    // The before value is read from the model when the command is made, so the command must be
    // built before the new value is in place; pushing it runs redo, which writes the after value.
    ValueCommand(TestDocument& document, const QString& text, Get get, Put put, int32_t index, T after,
                 TestChange change, int mergeKey)
        : QUndoCommand(text), m_document(document), m_put(put), m_index(index),
          m_before(get(DocumentAccess::Model(document), index)), m_after(std::move(after)), m_change(change),
          m_mergeKey(mergeKey) {}

    void redo() override { Apply(m_after); }
    void undo() override { Apply(m_before); }
    // Commands with mergeKey 0 get -1, which QUndoStack never merges; all others share one id and
    // leave the decision to mergeWith.
    int id() const override { return m_mergeKey == 0 ? -1 : 1; }
    // Merging needs the same Put (the same part of the test), the same index and the same key, and
    // a ValueCommand of another T fails the cast. The first command keeps its before value and
    // takes the later after value, so one undo goes back past the whole run.
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = dynamic_cast<const ValueCommand*>(other);
        if (!next || next->m_put != m_put || next->m_index != m_index || next->m_mergeKey != m_mergeKey)
            return false;
        m_after = next->m_after;
        return true;
    }

  private:
    void Apply(const T& value) {
        m_put(DocumentAccess::Model(m_document), m_index, value);
        DocumentAccess::Announce(m_document, m_change);
    }

    TestDocument& m_document;
    Put m_put;
    int32_t m_index;
    T m_before;
    T m_after;
    TestChange m_change;
    int m_mergeKey;
};

// A question put in at a place or taken out of it.
class QuestionListCommand : public QUndoCommand {
  public:
    QuestionListCommand(TestDocument& document, const QString& text, int32_t at, TQuestion question,
                        bool inserting)
        : QUndoCommand(text), m_document(document), m_at(at), m_question(std::move(question)),
          m_inserting(inserting) {}

    // One class serves insertion and removal; undo runs the opposite operation at the same place
    // with the stored copy of the question.
    void redo() override { m_inserting ? Insert() : Erase(); }
    void undo() override { m_inserting ? Erase() : Insert(); }

  private:
    // Questions keeps an unused element 0, so the insert position m_at is the new question's
    // number; QuestionCount is kept in step by hand.
    void Insert() {
        TestSlot& test = DocumentAccess::Model(m_document);
        test.Questions.insert(test.Questions.begin() + m_at, m_question);
        ++test.QuestionCount;
        DocumentAccess::Announce(m_document, {TestChange::Part::Questions, m_at});
    }
    void Erase() {
        TestSlot& test = DocumentAccess::Model(m_document);
        test.Questions.erase(test.Questions.begin() + m_at);
        --test.QuestionCount;
        // The announced number is clamped so that removing the last question points the views at
        // the new last one; e.g. erasing 3 of 3 announces 2.
        DocumentAccess::Announce(m_document,
                                 {TestChange::Part::Questions, std::min(m_at, test.QuestionCount)});
    }

    TestDocument& m_document;
    int32_t m_at;
    TQuestion m_question;
    bool m_inserting;
};

class MoveQuestionCommand : public QUndoCommand {
  public:
    MoveQuestionCommand(TestDocument& document, int32_t from, int32_t to)
        : QUndoCommand(QString::fromUtf8("Перемещение вопроса")), m_document(document), m_from(from),
          m_to(to) {}

    // Undo is the reverse rotation: moving 1 to 3 turns a, b, c into b, c, a, and moving 3 to 1
    // turns that back.
    void redo() override { Move(m_from, m_to); }
    void undo() override { Move(m_to, m_from); }

  private:
    void Move(int32_t from, int32_t to) {
        std::vector<TQuestion>& questions = DocumentAccess::Model(m_document).Questions;
        if (from < to)
            std::rotate(questions.begin() + from, questions.begin() + from + 1, questions.begin() + to + 1);
        else
            std::rotate(questions.begin() + to, questions.begin() + from, questions.begin() + from + 1);
        DocumentAccess::Announce(m_document, {TestChange::Part::Questions, to});
    }

    TestDocument& m_document;
    int32_t m_from;
    int32_t m_to;
};

// These Get/Put pairs ignore the index where the part is the whole header or all settings;
// mergeWith tells parts apart by the Put pointer.
TestHeader GetHeader(const TestSlot& test, int32_t) {
    return TestHeader{test.TestTheme, test.Settings.SDefault, test.Settings.PassChange,
                      test.Settings.PassQuit};
}
void PutHeader(TestSlot& test, int32_t, const TestHeader& header) {
    test.TestTheme = header.theme;
    test.Settings.SDefault = header.defaultBlock;
    test.Settings.PassChange = header.passChange;
    test.Settings.PassQuit = header.passQuit;
}
TTestSett GetBlock(const TestSlot& test, int32_t b) {
    return test.Settings.Setts[At(b)];
}
void PutBlock(TestSlot& test, int32_t b, const TTestSett& block) {
    test.Settings.Setts[At(b)] = block;
}
Tsetting GetSettings(const TestSlot& test, int32_t) {
    return test.Settings;
}
void PutSettings(TestSlot& test, int32_t, const Tsetting& settings) {
    test.Settings = settings;
}
TQuestion GetQuestion(const TestSlot& test, int32_t q) {
    return test.Questions[At(q)];
}
void PutQuestion(TestSlot& test, int32_t q, const TQuestion& question) {
    test.Questions[At(q)] = question;
}

// The block a new test starts with, and the weights and scale tsttool import gives.
TTestSett FirstBlock() {
    TTestSett block;
    block.Name = ToCp1251("Основной");
    for (std::size_t d = 1; d <= Limits::DifficultyLevels; ++d)
        block.EachType[d] = 1;
    block.Ball = 5;
    block.Sist = {0, 0, 0, 50, 70, 85};
    return block;
}

TestSlot NewTest() {
    TestSlot test;
    test.TestTheme = ToCp1251("Новый тест");
    test.Settings.SCount = 1;
    test.Settings.SDefault = 1;
    test.Settings.Setts[1] = FirstBlock();
    test.QuestionCount = 1;
    // Two elements: index 0 stays unused, and question 1 is the one QuestionCount counts.
    test.Questions.resize(2);
    test.Questions[1] = QuestionParts::NewQuestion(QuestionKind::Choice);
    return test;
}

// An enciphered file does not begin with this key, but the plain form's first line does, compared
// without regard to case through UpCaseCyrText. Three leading marker bytes, when present, are
// skipped first.
bool StartsPlain(const std::string& bytes) {
    std::string_view start(bytes);
    if (start.starts_with("\xEF\xBB\xBF"))
        start.remove_prefix(3);
    const std::string_view key = "PROGRAMVERSION";
    return start.size() >= key.size() && UpCaseCyrText(std::string(start.substr(0, key.size()))) == key;
}

void CheckQuestionLimits(const TQuestion& question) {
    using QuestionParts::Column;
    if (QuestionParts::ItemCount(question, Column::Left) > Limits::MaxItems ||
        QuestionParts::ItemCount(question, Column::Right) > Limits::MaxItems) {
        // The copy keeps the caller's question untouched, and AddItem's check supplies the same
        // message the editor gives when an item is added at the limit.
        TQuestion full = question;
        QuestionParts::AddItem(full, Column::Left); // throws the limit's message
    }
}

} // namespace

std::string TestText(const QString& text) {
    // The whole text is converted once. Only when that fails is it walked character by character,
    // with a surrogate pair taken as one character, to name the first one that cannot be
    // converted.
    bool ok = true;
    std::string bytes = QStringToCp1251(text, &ok);
    if (ok)
        return bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        bool single = true;
        QStringToCp1251(character, &single);
        if (!single)
            throw AppError("Знака «" + character +
                           "» нет в кодировке Windows-1251, в тесте его не сохранить");
        // Steps past the low half of a surrogate pair that was tested together with its high half.
        i += length - 1;
    }
    return bytes;
}

TestDocument::TestDocument(QObject* parent) : QObject(parent), m_test(NewTest()) {}

TestDocument::~TestDocument() {
    m_undo.clear(); // the commands refer to this document
}

CipherKey TestDocument::KeyFor(const std::string& storedTestPath) {
    // Stored paths use backslashes; a test path without a folder makes both candidates the same
    // server.ini in the current directory.
    const std::string dir = DirOfPath(storedTestPath);
    for (const std::string& ini :
         {dir.empty() ? std::string("server.ini") : dir + "\\server.ini", std::string("server.ini")}) {
        if (!FileExists(ini))
            continue;
        ServerConfig config;
        try {
            // The first server.ini that exists decides: a faulty one throws naming that file
            // instead of falling back to the next candidate or the built-in key.
            ReadServerIni(ini, config);
        } catch (const AppError& error) {
            throw AppError(error.Text(), FileSubject(DisplayPath(ini)));
        }
        return config.Key;
    }
    return CipherKey::BuiltIn();
}

void TestDocument::Open(const std::string& storedPath) {
    const Utf8Text file = FileSubject(DisplayPath(storedPath));
    std::string bytes;
    if (!ReadFileBytes(storedPath, bytes))
        throw AppError(FileExists(storedPath) ? "Файл не читается" : ErrorText::FileNotFound, file);
    // The key is found before reading, so a faulty server.ini stops the open before anything is
    // parsed.
    const CipherKey key = KeyFor(storedPath);
    const TestForm form = StartsPlain(bytes) ? TestForm::Plain : TestForm::Enciphered;
    TestSlot test;
    TestReadFault fault;
    AboutFile(DisplayPath(storedPath), [&] {
        // A plain file is first turned into enciphered bytes with the same key, so one reader, the
        // server's, checks both forms alike.
        if (form == TestForm::Plain)
            bytes = EncipheredTestFile(PlainToLines(std::move(bytes), false), key);
        TextReader reader(std::move(bytes));
        try {
            // ReadTest records where it failed in fault, and its AppError is replaced by the
            // description of that fault, naming the file.
            ReadTest(reader, storedPath, test, TestReadContext{key, nullptr, {}, &fault});
        } catch (const AppError&) {
            throw AppError(DescribeTestFault(fault), file);
        }
    });
    // The test was read into a local, so a failure anywhere above leaves the document as it was.
    Replace(std::move(test), storedPath, form, key);
}

void TestDocument::New() {
    Replace(NewTest(), std::string(), TestForm::Enciphered, CipherKey::BuiltIn());
}

void TestDocument::Replace(TestSlot test, std::string path, TestForm form, CipherKey key) {
    // The undo commands hold values and numbers of the old test, so they are dropped first.
    // Changed with a default TestChange (Part::Whole) tells the views that everything changed.
    m_undo.clear();
    m_test = std::move(test);
    m_path = std::move(path);
    m_form = form;
    m_key = key;
    Q_EMIT Changed({});
}

void TestDocument::Write(const std::string& storedPath, TestForm form, const CipherKey& key) const {
    // Both forms come from the same lines; only the last step differs: plain text, or encipherment
    // with key.
    const std::vector<std::string> lines = TestFileLines(m_test);
    const std::string bytes =
        form == TestForm::Plain ? LinesToPlain(lines, false) : EncipheredTestFile(lines, key);
    try {
        FileInPieces file(storedPath);
        file.Write(bytes);
        file.Commit();
    } catch (const AppError& error) {
        // The error from FileInPieces is wrapped with a prefix and the name of the file.
        throw AppError("Тест не записан: " + error.Text(), FileSubject(DisplayPath(storedPath)));
    }
}

void TestDocument::Save() {
    if (m_path.empty())
        throw AppError("Тесту ещё не выбран файл");
    Write(m_path, m_form, m_key);
    // The current undo state becomes clean, so Modified turns false until the next edit or undo.
    m_undo.setClean();
}

void TestDocument::SaveAs(const std::string& storedPath, TestForm form) {
    // An enciphered copy uses the key found for its new place; a plain copy is written without a
    // key, so the document keeps its present one.
    const CipherKey key = form == TestForm::Enciphered ? KeyFor(storedPath) : m_key;
    // Written first, so a failure leaves the path, form and key untouched.
    Write(storedPath, form, key);
    const std::string from = DirOfPath(m_path);
    const std::string to = DirOfPath(storedPath);
    // Pictures are listed under the old path and copied to the same relative place in the new
    // folder; e.g. picture A\p.gif of a test in A goes to the new folder as p.gif. A file already
    // there is kept, and a picture that cannot be read is skipped without stopping the save.
    if (!m_path.empty() && from != to) {
        for (const std::string& picture : PicturePaths(m_test, m_path)) {
            const std::string target = to + picture.substr(from.size());
            std::string bytes;
            if (!FileExists(target) && ReadFileBytes(picture, bytes))
                WriteFileBytes(target, bytes);
        }
    }
    m_path = storedPath;
    m_form = form;
    m_key = key;
    m_undo.setClean();
    // The test's content is unchanged, so only the header part is announced.
    Q_EMIT Changed({TestChange::Part::Header, 0});
}

TestHeader TestDocument::Header() const {
    return GetHeader(m_test, 0);
}

void TestDocument::EditHeader(const TestHeader& header, int mergeKey) {
    // An unchanged header pushes nothing, so no empty step appears in the undo history.
    if (header == Header())
        return;
    m_undo.push(new ValueCommand<TestHeader>(*this, QString::fromUtf8("Изменение заголовка"), GetHeader,
                                             PutHeader, 0, header, {TestChange::Part::Header, 0}, mergeKey));
}

void TestDocument::EditBlock(int32_t block, const TTestSett& settings, int mergeKey) {
    // The scale size is checked before pushing, so a Ball outside 1..MaxGrades never reaches the
    // model.
    if (settings.Ball > Limits::MaxGrades)
        throw AppError("В шкале может быть не больше " + Utf8Text::Number(Limits::MaxGrades) + " оценок");
    if (settings.Ball < 1)
        throw AppError("В шкале нужна хотя бы одна оценка");
    m_undo.push(new ValueCommand<TTestSett>(*this, QString::fromUtf8("Изменение блока настроек"), GetBlock,
                                            PutBlock, block, settings, {TestChange::Part::Blocks, block},
                                            mergeKey));
}

int32_t TestDocument::AddBlock() {
    // The settings change as one value, so undo restores the count, the new block and the default
    // block together.
    Tsetting settings = m_test.Settings;
    if (settings.SCount >= Limits::MaxSettingBlocks)
        throw AppError("В тесте может быть не больше " + Utf8Text::Number(Limits::MaxSettingBlocks) +
                       " блоков настроек");
    ++settings.SCount;
    // The new block copies the last one, or is FirstBlock when there was none; with no default
    // yet, block 1 becomes the default.
    settings.Setts[At(settings.SCount)] =
        settings.SCount > 1 ? settings.Setts[At(settings.SCount - 1)] : FirstBlock();
    if (settings.SDefault < 1)
        settings.SDefault = 1;
    m_undo.push(new ValueCommand<Tsetting>(*this, QString::fromUtf8("Новый блок настроек"), GetSettings,
                                           PutSettings, 0, settings, {TestChange::Part::Blocks, 0}, 0));
    return settings.SCount;
}

void TestDocument::RemoveBlock(int32_t block) {
    Tsetting settings = m_test.Settings;
    if (block < 1 || block > settings.SCount)
        return;
    // Block numbers run from 1. The removed block is rotated to slot SCount, reset and dropped,
    // and the later blocks move down one.
    std::rotate(settings.Setts.begin() + block, settings.Setts.begin() + block + 1,
                settings.Setts.begin() + settings.SCount + 1);
    settings.Setts[At(settings.SCount)] = TTestSett{};
    --settings.SCount;
    // The default follows its block down when it stood after the removed one, and is kept within
    // the count. E.g. with 3 blocks and default 3, removing block 1 gives default 2, and removing
    // the only block gives 0.
    if (settings.SDefault > block || settings.SDefault > settings.SCount)
        settings.SDefault = std::max(settings.SDefault - 1, std::min(settings.SCount, 1));
    m_undo.push(new ValueCommand<Tsetting>(*this, QString::fromUtf8("Удаление блока настроек"), GetSettings,
                                           PutSettings, 0, settings, {TestChange::Part::Blocks, 0}, 0));
}

void TestDocument::EditQuestion(int32_t question, const TQuestion& changed, int mergeKey) {
    // Limits are checked before pushing, so a throw leaves the test as it was.
    CheckQuestionLimits(changed);
    m_undo.push(new ValueCommand<TQuestion>(*this, QString::fromUtf8("Изменение вопроса %1").arg(question),
                                            GetQuestion, PutQuestion, question, changed,
                                            {TestChange::Part::Question, question}, mergeKey));
}

namespace {

void CheckRoomForQuestion(const TestSlot& test) {
    if (test.QuestionCount >= Limits::MaxQuestions)
        throw AppError("В тесте может быть не больше " + Utf8Text::Number(Limits::MaxQuestions) +
                       " вопросов");
}

} // namespace

int32_t TestDocument::AddQuestion(int32_t after, QuestionKind kind) {
    CheckRoomForQuestion(m_test);
    // An out-of-range after is clamped; e.g. after 7 with 5 questions places the new one at 6, and
    // after 0 places it at 1.
    const int32_t at = std::clamp(after, 0, m_test.QuestionCount) + 1;
    m_undo.push(new QuestionListCommand(*this, QString::fromUtf8("Новый вопрос"), at,
                                        QuestionParts::NewQuestion(kind), true));
    return at;
}

int32_t TestDocument::DuplicateQuestion(int32_t question) {
    CheckRoomForQuestion(m_test);
    // The copy is taken from the model now and inserted right after its original.
    m_undo.push(new QuestionListCommand(*this, QString::fromUtf8("Копия вопроса"), question + 1,
                                        m_test.Questions[At(question)], true));
    return question + 1;
}

void TestDocument::RemoveQuestion(int32_t question) {
    // Numbers outside 1..QuestionCount are ignored rather than thrown.
    if (question < 1 || question > m_test.QuestionCount)
        return;
    m_undo.push(new QuestionListCommand(*this, QString::fromUtf8("Удаление вопроса"), question,
                                        m_test.Questions[At(question)], false));
}

void TestDocument::MoveQuestion(int32_t from, int32_t to) {
    const auto inside = [this](int32_t q) { return q >= 1 && q <= m_test.QuestionCount; };
    // A move to the same place or out of range pushes nothing.
    if (from == to || !inside(from) || !inside(to))
        return;
    m_undo.push(new MoveQuestionCommand(*this, from, to));
}

std::string TestDocument::PlacePicture(const std::string& storedSource) {
    // Pictures go into the test's own folder, so a test without a file cannot take one.
    if (m_path.empty())
        throw AppError("Сначала сохраните тест: рисунки кладутся в его папку");
    return ::PlacePicture(m_path, storedSource);
}
