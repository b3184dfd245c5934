/*
 * Builds the stamp of a testing from the modification times of its testing file and results log,
 * and turns a stamp into one line of text. StampText and ReportCredit both go through Compose, and
 * differ only in how the testing's name is written: as it is for StampText, with HTML entities for
 * ReportCredit. The labels are converted to Windows-1251, and each time is appended to its label.
 */
#include "reportstamp.h"

#include "cp1251.h"
#include "report.h"
#include "storedpath.h"
#include "testing.h"

namespace {

// Two-digit day and month, four-digit year, then hours and minutes, with no seconds.
std::string Time(const QDateTime& time) {
    return time.toString(QStringLiteral("dd.MM.yyyy hh:mm")).toStdString();
}

// The stamp's parts; the name, given through nameOf, is the only text that comes from a file.
template <class NameOf> std::string Compose(const ReportStamp& stamp, NameOf nameOf) {
    std::string text;
    // The "; " separator goes in only when something is already written, so the first part present
    // never starts with one. With no name and only Made valid, the text is just the label and the
    // time.
    const auto part = [&](const char* label, const std::string& value) {
        if (!text.empty())
            text += "; ";
        text += ToCp1251(label) + value;
    };
    if (!stamp.TestingName.empty())
        text = ToCp1251("Тестирование «") + nameOf(stamp.TestingName) + ToCp1251("»");
    if (stamp.Begun.isValid())
        part("начато ", Time(stamp.Begun));
    if (stamp.LastResult.isValid())
        part("последний результат ", Time(stamp.LastResult));
    if (stamp.Made.isValid())
        part("отчёт составлен ", Time(stamp.Made));
    return text;
}

} // namespace

ReportStamp StampOfTesting(const ServerConfig& config, const std::string& name, const QDateTime& now) {
    return {name, FileModified(TestingFilePath(config, name)), FileModified(ResultsLogPath(config, name)),
            now};
}

std::string StampText(const ReportStamp& stamp) {
    return Compose(stamp, [](const std::string& name) { return name; });
}

std::string ReportCredit(const ReportStamp& stamp) {
    const std::string credit = ToCp1251("Отчёт подготовлен системой сетевого тестирования");
    // The name is escaped because this text goes into HTML. An empty stamp leaves the credit on
    // its own in the paragraph.
    const std::string stamped = Compose(stamp, [](const std::string& name) { return EscapeHtml(name); });
    return "<p>" + (stamped.empty() ? credit : stamped + "<br>" + credit) + "</p>";
}
