/*
 * Lists the testings of the work directory that still have a run journal, newest journal first.
 */
#include "interruptedtesting.h"

#include "protocol.h"
#include "storedpath.h"
#include "testing.h"

#include <QDateTime>

#include <algorithm>
#include <utility>

std::vector<std::string> InterruptedTestings(const ServerConfig& config) {
    std::vector<std::pair<QDateTime, std::string>> found;
    for (std::string& name : ListTestings(WorkDirectory(config))) {
        const QDateTime written = FileModified(JournalPath(config, name));
        // An invalid time means no journal file beside the testing, so that testing is left out.
        if (written.isValid())
            found.emplace_back(written, std::move(name));
    }
    // The sort is stable, so journals written at the same time keep the order ListTestings gave.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto& [written, name] : found)
        names.push_back(std::move(name));
    return names;
}
