#pragma once

// An editor window over a copy of the demo's tests, with prompts a test answers for the author.

#include "editorwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

// Answers every dialog at once as the test has set it up, and keeps what was asked.
struct RecordingPrompts : EditorPrompts {
    enum class Unsaved { Save, Discard, Cancel };

    void message(const QString& text) override { messages << text; }
    void question(const QString& text, std::function<void()> yes) override {
        questions << text;
        if (answerYes)
            yes();
    }
    void unsavedChanges(const QString& text, std::function<void()> save,
                        std::function<void()> discard) override {
        unsaved << text;
        if (unsavedAnswer == Unsaved::Save)
            save();
        else if (unsavedAnswer == Unsaved::Discard)
            discard();
    }
    void openFileName(const QString&, const QString&, const QString&,
                      std::function<void(const QString&)> chosen) override {
        Choose(chosen);
    }
    void saveFileName(const QString&, const QString& suggested, const QString&,
                      std::function<void(const QString&)> chosen) override {
        saveSuggestions << suggested;
        Choose(chosen);
    }
    void Choose(const std::function<void(const QString&)>& chosen) {
        ++fileDialogs;
        if (!files.empty()) {
            const QString file = files.front();
            files.pop_front();
            chosen(file);
        }
    }

    QStringList messages;
    QStringList saveSuggestions; // the file each save dialog offered
    QStringList questions;
    QStringList unsaved;
    bool answerYes = true;
    Unsaved unsavedAnswer = Unsaved::Cancel;
    std::deque<QString> files;
    int fileDialogs = 0;
};

class EditorWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("tstest-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("editor"));
        // Every test process its own settings file: ctest runs these tests side by side.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings().clear();
        // The demo's tests with their pictures, so that a test has no fault but those a case makes.
        const QDir demo(QStringLiteral(DEMO_DIR "/Tests"));
        for (const QString& name : demo.entryList(QDir::Files))
            QFile::copy(demo.filePath(name), m_dir.filePath(name));
        Make();
    }

    void Make() {
        auto prompts = std::make_unique<RecordingPrompts>();
        m_prompts = prompts.get();
        m_window = std::make_unique<EditorWindow>(std::move(prompts));
        m_window->show();
        QApplication::setActiveWindow(m_window.get()); // the shortcuts work in the active window
    }
    bool Closed() {
        return QTest::qWaitFor([&] { return !m_window->isVisible(); }, 2000);
    }

    QString Path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    QByteArray Bytes(const char* name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    const TQuestion& Question(int q) {
        return m_window->Document().Test().Questions[static_cast<std::size_t>(q)];
    }
    int FirstOfKind(QuestionKind kind) {
        for (int q = 1; q <= m_window->Document().Test().QuestionCount; ++q)
            if (Question(q).Kind == kind)
                return q;
        return 0;
    }
    void Keys(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(widget, key, modifiers);
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_settingsDir;
    RecordingPrompts* m_prompts = nullptr;
    std::unique_ptr<EditorWindow> m_window;
};
