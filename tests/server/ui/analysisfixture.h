#pragma once

#include "protocolfixture.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdint>
#include <string>

// A class of thirty examinees over two tests, for the pictures of the question analysis: the stronger
// an examinee, the more questions right, except for a question everyone gets, one almost nobody gets
// and one answered by chance.
inline void WriteClassTesting(TestingOnDisk& disk) {
    disk.AddTest("algebra.tst", "Алгебра", {{"Обычная", "1,2,3,4,5"}}, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 0, 1});
    disk.AddTest("physics.tst", "Физика", {{"Зачёт", "1,1,1,1,1", "2", "50"}}, Easy(8));
    disk.Write("Work/exam.tss", "1 algebra.tst\r\n1 physics.tst\r\n");
    const char* const names[] = {
        "Антонов Пётр",   "Белова Мария",   "Васильев Олег",  "Григорьева Юлия", "Давыдов Илья",
        "Егорова Анна",   "Жуков Максим",   "Зайцева Ольга",  "Ильин Сергей",    "Карпова Дарья",
        "Лебедев Артём",  "Морозова Вера",  "Никитин Глеб",   "Орлова Ксения",   "Павлов Роман",
        "Романова Алиса", "Смирнов Денис",  "Тихонова Ирина", "Уваров Кирилл",   "Фёдорова Нина",
        "Харитонов Лев",  "Цветкова Софья", "Чернов Павел",   "Шарова Полина",   "Щукин Матвей",
        "Юдина Елена",    "Яковлев Тимур",  "Абрамова Ева",   "Борисов Марк",    "Волкова Злата"};
    uint32_t seed = 7;
    const auto chance = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % 100);
    };
    std::string log;
    for (std::size_t e = 0; e < std::size(names); ++e) {
        const int strength = 25 + static_cast<int>(e * 7 % 70); // 25..94
        log += std::string(names[e]) + "\r\n";
        for (const int questions : {12, 8}) {
            for (int q = 1; q <= questions; ++q) {
                const int likelihood = q == 1 ? 100 : q == 2 ? 5 : q == 3 ? 50 : strength + 15 - 4 * q;
                log += chance() < likelihood ? '+' : '-';
            }
            log += "\r\n";
        }
    }
    disk.Write("Work/exam.log", log);
}

/// The browser that draws the report in the tests, when one is installed.
inline QString ChromiumProgram() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(name));
        if (!program.isEmpty())
            return program;
    }
    return {};
}

/// The page at html drawn by headless Chromium into png; the browser's output when it fails.
inline std::string ScreenshotPage(const QString& program, const QString& html, const QString& png,
                                  QSize size) {
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(program, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                            QStringLiteral("--disable-gpu"), QStringLiteral("--hide-scrollbars"),
                            QStringLiteral("--screenshot=") + png,
                            QStringLiteral("--window-size=%1,%2").arg(size.width()).arg(size.height()),
                            QUrl::fromLocalFile(html).toString()});
    if (!browser.waitForFinished(120000) || browser.exitCode() != 0)
        return "chromium failed: " + browser.readAll().toStdString();
    return {};
}
