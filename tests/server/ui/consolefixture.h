#pragma once

#include "fakeprompts.h"
#include "testfilewriter.h"

#include "mainwindow.h"
#include "picturelibrary.h"
#include "serverconfig.h"
#include "teststore.h"
#include "uiprompts.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>

// Readable texts in the failure messages of gtest.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

/// A plain test of one typed question ("2+2" answered "4") with setting blocks of the given names.
inline std::vector<std::string> TypedTestLines(const std::string& theme,
                                               const std::vector<std::string>& blocks, int defaultBlock = 1) {
    std::vector<std::string> lines = {"PROGRAMVERSION=1.8", "TESTTHEME=" + theme,
                                      "SCOUNT=" + std::to_string(blocks.size()),
                                      "SDEFAULT=" + std::to_string(defaultBlock)};
    for (const std::string& name : blocks) {
        lines.insert(lines.end(), {"[Setting]", "NAME=" + name, "EACHTYPE=1,1,1,1,1", "BALL=2", "SIST=50",
                                   "TIMETYPE=0", "TIMENUM=0", "SHOWQRESULTS=0"});
    }
    lines.insert(lines.end(), {"PASSCHANGE=", "PASSQUIT=", "QUESTIONS=1", "[Question 1]", "DIFFICULTY=0", "1",
                               "T=2+2", "0", "P=", "1", "A=4"});
    return lines;
}

/// A console in a fresh temporary directory that is the current directory while the test runs, with
/// Work\ and Tests\ in it, its dialogs answered by FakePrompts and its ports chosen by the system.
class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        QDir(m_dir.path()).mkpath(QStringLiteral("Work"));
        QDir(m_dir.path()).mkpath(QStringLiteral("Tests"));
        m_config.DialoguePort = 0;
        m_config.PicturePort = 0;
        m_config.Key = FixtureKey();
    }

    void TearDown() override {
        m_form.reset();
        QDir::setCurrent(m_previousDir);
    }

    void WriteServerIni(const std::string& lines) { WriteFileBytes(Stored("server.ini"), lines); }

    /// The console, shown; server.ini names Work (and keeps the runs from answering the network's
    /// stations) unless the test wrote its own or asked for none.
    TForm1& Form(bool withServerIni = true) {
        if (withServerIni && !QFile::exists(QStringLiteral("server.ini")))
            WriteServerIni("WORKDIR=Work\r\nDISCOVERY=0\r\n");
        m_form = std::make_unique<TForm1>(*m_store, m_pictures, m_config, &m_prompts);
        m_form->show();
        return *m_form;
    }

    /// The stored path of a file in the temporary directory.
    std::string Stored(const std::string& relative) const {
        return NativeToStored(m_dir.filePath(QString::fromStdString(relative)).toStdString());
    }

    /// A message and, on its next line, the file it is about.
    static QString Named(const char* text, const std::string& stored) {
        return QString::fromUtf8(text) + QString::fromUtf8("\nФайл: ") + DisplayPath(stored);
    }

    std::string WriteTest(const std::string& name, const std::string& theme,
                          const std::vector<std::string>& blocks = {"Обычный", "Строгий", "Мягкий"},
                          int defaultBlock = 1) {
        return WriteTestFile(m_dir, "Tests/" + name, TypedTestLines(theme, blocks, defaultBlock));
    }

    static QString Native(const std::string& stored) {
        return QString::fromStdString(StoredToNative(stored));
    }

    void AddTest(const std::string& stored) {
        m_prompts.fileAnswers.push_back(Native(stored));
        QTest::mouseClick(m_form->AddTest, Qt::LeftButton);
    }

    void ClickTest(int row) {
        QListWidget* list = m_form->TestsList;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }

    /// Chooses an entry of the settings list with the keyboard, as the examiner would.
    void ChooseBlock(int entry) {
        QComboBox* box = m_form->TestSettBox;
        if (box->currentIndex() < 0)
            QTest::keyClick(box, Qt::Key_Home);
        while (box->currentIndex() < entry)
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > entry)
            QTest::keyClick(box, Qt::Key_Up);
    }

    QStringList Items(const QListWidget* list) const {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return items;
    }

    /// The chosen block noted under each test's theme.
    QStringList ChosenBlocks() const {
        QStringList blocks;
        for (int i = 0; i < m_form->TestsList->count(); ++i)
            blocks << m_form->TestsList->item(i)->data(TForm1::ChosenBlockRole).toString();
        return blocks;
    }

    bool MenuFollowsButton() const {
        return m_form->RunTestingMenu->isEnabled() ==
               (!m_form->RunTesting->isHidden() && m_form->RunTesting->isEnabled());
    }

    QTemporaryDir m_dir;
    QString m_previousDir;
    std::unique_ptr<TestStore> m_store = std::make_unique<TestStore>();
    PictureLibrary m_pictures;
    ServerConfig m_config;
    FakePrompts m_prompts;
    std::unique_ptr<TForm1> m_form;
};

/// An examinee's station over loopback, speaking the dialogue line by line, each wait bounded.
class Station {
  public:
    /// from: the source address to connect from, for a station of another host (127.0.0.2: every
    /// 127.x.y.z address is the loopback); null leaves it to the system.
    explicit Station(quint16 port, const QHostAddress& from = QHostAddress()) {
        if (!from.isNull() && !m_socket.bind(from))
            ADD_FAILURE() << "cannot bind " << from.toString().toStdString();
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

    /// The next line without its CR LF; empty when none came in time.
    QByteArray ReadLine() {
        const bool arrived = QTest::qWaitFor(
            [this] {
                m_buffer += m_socket.readAll();
                return m_buffer.contains('\n');
            },
            5000);
        const qsizetype end = arrived ? m_buffer.indexOf('\n') : -1;
        if (end < 0)
            return {};
        QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        while (line.endsWith('\r'))
            line.chop(1);
        return line;
    }

    void Send(const std::string& line) { m_socket.write(QByteArray::fromStdString(line + "\r\n")); }

    /// Greeting, themes, count and name: the station is listed once this returns the first question.
    QByteArray Enter(const std::string& utf8Name) {
        EXPECT_EQ(ReadLine(), "Testing System by Otter for KELVARIN");
        Send("Get theme");
        ReadLine();
        Send("Get number of questions");
        ReadLine();
        Send(ToCp1251(Utf8Text::FromUtf8(utf8Name)));
        return ReadLine();
    }

    /// Greeting, the resume hello, themes, count and name; the server's reply to the name.
    QByteArray NameResuming(const std::string& utf8Name) {
        EXPECT_EQ(ReadLine(), "Testing System by Otter for KELVARIN");
        Send("Resume hello|1");
        EXPECT_EQ(ReadLine(), "Resume hello|1");
        Send("Get theme");
        ReadLine();
        Send("Get number of questions");
        ReadLine();
        Send(ToCp1251(Utf8Text::FromUtf8(utf8Name)));
        return ReadLine();
    }

    /// The token of a Resume token line.
    static QByteArray TokenOf(const QByteArray& tokenLine) {
        EXPECT_TRUE(tokenLine.startsWith("Resume token|")) << tokenLine.toStdString();
        return tokenLine.mid(tokenLine.indexOf('|') + 1);
    }

    /// NameResuming for a new examinee: the token the server gave, after which the first question is
    /// the next line.
    QByteArray EnterResuming(const std::string& utf8Name) { return TokenOf(NameResuming(utf8Name)); }

    /// A new connection's way back to the examinee of a token: the server's reply.
    QByteArray Resume(const QByteArray& token) {
        EXPECT_EQ(ReadLine(), "Testing System by Otter for KELVARIN");
        Send("Resume hello|1");
        EXPECT_EQ(ReadLine(), "Resume hello|1");
        Send("Resume|" + token.toStdString());
        return ReadLine();
    }

    /// The cable pulled: the connection ends without a close from either side's dialogue.
    void Abort() { m_socket.abort(); }

    bool WaitClosed() {
        return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                               5000);
    }

  private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
};
