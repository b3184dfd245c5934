/*
 * Sets up the station's main window for each window test and gives the tests helpers that drive it
 * with real mouse and key events and wait on its state. SetUp points the window at a client.ini
 * inside a fresh temporary directory that nothing writes, so each test starts without settings
 * unless it calls Open again. The helpers build on one another: ReachNameEntry clicks the start
 * button, StartTesting types a name and waits for question 1, and Answer clicks the send button
 * and compares the newest message the server received. Every wait keeps the event loop running and
 * gives up after five seconds.
 */
#pragma once

// The station's window against the scripted server on the loopback, for the window tests.

#include "cp1251.h"
#include "fakeserver.h"
#include "mainwindow.h"
#include "recordingseam.h"
#include "storedpath.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace client;

// Qt strings for comparing with the texts the window shows.
inline QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}
// CP1251 byte strings, for Cyrillic texts put into the fake server's replies.
inline std::string W(const char* utf8) {
    return ToCp1251(utf8);
}

inline QImage Picture(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

inline QImage Noise(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    // The fixed seed 7 draws the same pixels on every run, and the OR with 0xFF000000 makes each
    // pixel opaque.
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    return image;
}

class Station : public ::testing::Test {
  protected:
    void SetUp() override { Open(dir.filePath(QStringLiteral("client.ini"))); }

    // The one message of a station without client.ini: the platform's text and the file looked for.
    QStringList MissingSettings() const {
        // The path is given with native separators.
        return {QStringLiteral("File not found\nФайл: ") +
                QDir::toNativeSeparators(dir.filePath(QStringLiteral("client.ini")))};
    }

    void Open(const QString& settingsFile) {
        // The old window is destroyed before the new one is built.
        window.reset();
        // The window takes ownership of the seam, so this raw pointer is valid only while that
        // window lives.
        seam = new RecordingSeam;
        window = std::make_unique<TMainWindow>(std::unique_ptr<MessageSeam>(seam),
                                               NativeToStored(settingsFile.toStdString()));
        window->SetServer(QStringLiteral("127.0.0.1"), server.DialoguePort(), server.PicturePort());
        window->SetTimings(1000, 1000, 10000);
        QObject::connect(window.get(), &TMainWindow::StatusChanged,
                         [this](const QString& s) { statuses << s; });
        window->show();
    }

    static bool Wait(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

    static void Click(QWidget* w, QPoint pos = QPoint()) { QTest::mouseClick(w, Qt::LeftButton, {}, pos); }

    // One event per character: keyClicks cannot type Cyrillic.
    static void Type(QWidget* w, const QString& text) {
        for (QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &release);
        }
    }

    bool ReachNameEntry() {
        Click(window->Connect2Server);
        return Wait([&] { return window->ChoovakName->isVisible(); });
    }

    bool StartTesting(const QString& name = U("Иван Петров")) {
        if (!ReachNameEntry())
            return false;
        Type(window->ChoovakName, name);
        Click(window->Button1);
        return WaitQuestion(1);
    }

    bool WaitQuestion(int number) {
        return Wait([&] {
            return window->GroupBox1->isVisible() && window->Button4->isEnabled() &&
                   window->Label2->text().startsWith(U("Вопрос ") + QString::number(number) + ' ');
        });
    }

    bool WaitReceived(std::size_t count) {
        return Wait([&] { return server.Received.size() >= count; });
    }

    // Returns an empty string while the server has received nothing.
    std::string Last() const { return server.Received.empty() ? std::string() : server.Received.back(); }

    bool Answer(const std::string& expected) {
        // The count is taken before the click, so the wait needs a new message and not one already
        // received.
        const std::size_t before = server.Received.size();
        Click(window->Button2);
        return WaitReceived(before + 1) && Last() == expected;
    }

    // Clicks 6 pixels in from the left edge at mid-height, not at the box's centre.
    static void ClickCheck(QCheckBox* box) { Click(box, QPoint(6, box->height() / 2)); }

    QTemporaryDir dir;
    FakeServer server;
    RecordingSeam* seam = nullptr;
    // Declared after dir and server, so it is destroyed before them and never outlives the server
    // it talks to.
    std::unique_ptr<TMainWindow> window;
    QStringList statuses;
};
