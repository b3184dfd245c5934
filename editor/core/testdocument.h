#pragma once

#include "cipher.h"
#include "teststore.h"

#include <QObject>
#include <QUndoStack>

#include <cstdint>
#include <string>

/// How a test lies on the disk: enciphered (*.tst, as the server reads it) or in the plain form
/// (UTF-8, one decoded line per line, as tsttool encode takes it).
enum class TestForm { Enciphered, Plain };

/// A text typed by the author as the Windows-1251 bytes of the test. Throws AppError naming the first
/// character the code page lacks, which the test cannot hold.
std::string TestText(const QString& text);

/// The header of a test besides its setting blocks.
struct TestHeader {
    std::string theme; // Windows-1251, as every text of the model
    int32_t defaultBlock = 0;
    std::string passChange;
    std::string passQuit;
    bool operator==(const TestHeader&) const = default;
};

/// What an edit (or its undo) touched, for the views to follow.
struct TestChange {
    enum class Part { Whole, Header, Blocks, Question, Questions };
    Part part = Part::Whole;
    int32_t index = 0; // the question of Part::Question, the block of Part::Blocks (0: their list)
};

/// The test being edited: the server's model of it, where it lies and in which form, and the undo
/// stack of its edits. Every edit is a command on the stack; one that would break a limit of the format
/// throws AppError with the message for the author and leaves the test as it was.
class TestDocument : public QObject {
    Q_OBJECT
  public:
    /// A new test: one setting block and one empty choice question, not saved anywhere yet.
    explicit TestDocument(QObject* parent = nullptr);
    ~TestDocument() override;

    /// The key of CIPHERKEY in a server.ini beside the test, else in the current directory, else the
    /// built-in one. Throws AppError naming the server.ini that cannot be used.
    static CipherKey KeyFor(const std::string& storedTestPath);

    /// Reads a test in either form (told apart by its first line). Throws AppError naming the file
    /// and, for a fault in it, the line and the question; the document is then as it was.
    void Open(const std::string& storedPath);
    /// Starts a new test, as the constructor makes it.
    void New();
    /// Writes the test where it lies, in its form, through a temporary file that replaces the old one
    /// only when it is whole. Throws AppError with the platform's text; the old file stays.
    void Save();
    /// Writes the test to another file (with the key of that place) and goes on there. The pictures it
    /// names are copied along when they are not there yet.
    void SaveAs(const std::string& storedPath, TestForm form);

    const TestSlot& Test() const { return m_test; }
    const std::string& Path() const { return m_path; } // stored form; empty until saved
    TestForm Form() const { return m_form; }
    const CipherKey& Key() const { return m_key; }
    QUndoStack& UndoStack() { return m_undo; }
    bool Modified() const { return !m_undo.isClean(); }

    TestHeader Header() const;
    /// mergeKey as for EditQuestion.
    void EditHeader(const TestHeader& header, int mergeKey = 0);
    /// Throws AppError for a scale of more than 10 grades or none.
    void EditBlock(int32_t block, const TTestSett& settings, int mergeKey = 0);
    /// A new block after the others, a copy of the last one; its number.
    int32_t AddBlock();
    void RemoveBlock(int32_t block);

    /// Puts a changed question in place. Edits with the same non-zero mergeKey that follow each other on
    /// one question are undone as one (the letters typed into one field).
    void EditQuestion(int32_t question, const TQuestion& changed, int mergeKey = 0);
    /// A new question of a kind after question `after` (0: first); its number.
    int32_t AddQuestion(int32_t after, QuestionKind kind);
    /// A copy of a question right after it; its number.
    int32_t DuplicateQuestion(int32_t question);
    void RemoveQuestion(int32_t question);
    /// Moves a question to the place `to`; the others close up.
    void MoveQuestion(int32_t from, int32_t to);

    /// A picture file for the test: copied beside it as GIF under a safe name (converted when it is in
    /// another format); the name to refer to it by. Throws AppError when the test is not saved yet, the
    /// file is no picture or it cannot be written.
    std::string PlacePicture(const std::string& storedSource);

  Q_SIGNALS:
    void Changed(TestChange change);

  private:
    friend struct DocumentAccess; // the undo commands'

    void Replace(TestSlot test, std::string path, TestForm form, CipherKey key);
    void Write(const std::string& storedPath, TestForm form, const CipherKey& key) const;

    TestSlot m_test;
    std::string m_path;
    TestForm m_form = TestForm::Enciphered;
    CipherKey m_key = CipherKey::BuiltIn();
    QUndoStack m_undo;
};
