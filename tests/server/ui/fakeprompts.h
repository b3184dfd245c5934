/*
 * Records every dialog the console raises in a public list for the test to check, and answers it
 * at once, synchronously, from queues or the answerYes flag that the test filled beforehand. Each
 * dialog takes one answer from the front of its queue, so a test queues answers in the order the
 * console will ask. An empty queue or a queued nullopt means the examiner cancelled. In that case
 * the console's callback is simply never called.
 */
#pragma once

#include "uiprompts.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

/// Answers the console's dialogs from queues: an empty queue or nullopt is the examiner cancelling.
struct FakePrompts : UiPrompts {
    struct FileDialog {
        QString caption;
        QString dir;
        QString filter;
    };

    QStringList messages;
    // Kept apart from messages so that a test can check the texts alone, and the paths only where
    // it needs them.
    QStringList paths; // of every path message, whose text is in messages
    QStringList questions;
    QStringList inputs; // caption + "|" + prompt of every input box shown
    std::vector<FileDialog> fileDialogs;
    std::deque<std::optional<QString>> fileAnswers;
    std::deque<std::optional<QString>> inputAnswers;
    bool answerYes = false;

    void message(const QString& text) override { messages << text; }
    void pathMessage(const QString& text, const QString& path) override {
        messages << text;
        paths << path;
    }
    // The chosen callback runs inside question, before it returns, so the console's follow-up has
    // already happened when the click that raised the question returns. With answerYes false and
    // no "no" callback, nothing runs at all.
    void question(const QString& text, std::function<void()> yes, std::function<void()> no = {}) override {
        questions << text;
        if (answerYes)
            yes();
        else if (no)
            no();
    }
    void inputText(const QString& caption, const QString& prompt,
                   std::function<void(const QString&)> entered) override {
        inputs << caption + QLatin1Char('|') + prompt;
        if (const std::optional<QString> answer = Next(inputAnswers))
            entered(*answer);
    }
    void openFileName(const QString& caption, const QString& dir, const QString& filter,
                      std::function<void(const QString&)> chosen) override {
        fileDialogs.push_back({caption, dir, filter});
        if (const std::optional<QString> answer = Next(fileAnswers))
            chosen(*answer);
    }

  private:
    // Swapping the front out, rather than copying it, keeps a queued nullopt as nullopt. An
    // exhausted queue also gives nullopt, so both read as a cancelled dialog.
    static std::optional<QString> Next(std::deque<std::optional<QString>>& answers) {
        if (answers.empty())
            return std::nullopt;
        std::optional<QString> answer;
        answer.swap(answers.front());
        answers.pop_front();
        return answer;
    }
};
