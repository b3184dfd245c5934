#pragma once

#include <QDateTime>

#include <string>

struct ServerConfig;

/// What tells one lesson's printed report or export from another's: the testing's name
/// (Windows-1251), when its run began (its testing file is written as the run starts), when its last
/// result was written, and when the report was made. Times that are not valid are left out.
struct ReportStamp {
    std::string TestingName;
    QDateTime Begun;
    QDateTime LastResult;
    QDateTime Made;
};

/// The stamp of the testing `name` of WORKDIR, made at `now`.
ReportStamp StampOfTesting(const ServerConfig& config, const std::string& name, const QDateTime& now);

/// "Тестирование «Урок»; начато 17.12.2026 09:00; последний результат 17.12.2026 09:45; отчёт составлен
/// 17.12.2026 10:02" (Windows-1251, the name as it is); empty for an empty stamp.
std::string StampText(const ReportStamp& stamp);

/// The line after the report's fixed page, the author credit, with the stamp before it (HTML,
/// Windows-1251, the name written with its entities).
std::string ReportCredit(const ReportStamp& stamp);
