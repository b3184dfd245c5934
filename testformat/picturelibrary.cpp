/*
 * Keeps every registration of a picture path, then at load time groups equal paths, builds a
 * sorted table of entries and reads each distinct file once. Registration only appends to one byte
 * buffer, so FindPicture and Pictures see nothing until LoadPictures has run. Reset drops the
 * entries and the loaded data together. Loaded bytes are held through shared pointers, so anyone
 * holding them keeps them after a reset or another load.
 */
#include "picturelibrary.h"

#include "apperror.h"
#include "capacities.h"
#include "storedpath.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

void PictureLibrary::Reset() {
    m_pathBytes.clear();
    m_starts.clear();
    m_sorted.clear();
    m_loaded.clear();
}

void PictureLibrary::RegisterPicture(const std::string& path) {
    // The check comes before the append, so a refused path leaves the buffer and the starts
    // untouched.
    if (m_starts.size() >= static_cast<std::size_t>(Limits::MaxPictureEntries))
        throw AppError(ErrorText::RangeCheck);
    m_starts.push_back(m_pathBytes.size());
    m_pathBytes += path;
}

std::string_view PictureLibrary::Entry(std::size_t i) const {
    // The last entry ends at the buffer's end, every other one where the next begins. Registering
    // "ab" then "c" gives starts {0,2} and buffer "abc", so entry 1 spans 2..3.
    const std::size_t end = i + 1 < m_starts.size() ? m_starts[i + 1] : m_pathBytes.size();
    return std::string_view(m_pathBytes).substr(m_starts[i], end - m_starts[i]);
}

std::vector<std::string>
PictureLibrary::LoadPictures(const std::function<void(int done, int total)>& progress) {
    // The table's order compares bytes as unsigned values and puts a prefix before the longer path, as
    // std::string_view does. Equal paths are identical, so sorting the distinct paths and placing every
    // entry by the rank of its path gives the same table as sorting the entries.
    const std::size_t count = m_starts.size();
    std::unordered_map<std::string_view, std::size_t> idOfPath;
    std::vector<std::string_view> distinct;
    std::vector<std::size_t> ids(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The first registration of a path fixes its id, and later equal paths reuse it. Keys are
        // views into m_pathBytes, which stays unchanged for the whole load.
        const auto [entry, added] = idOfPath.try_emplace(Entry(i), distinct.size());
        if (added)
            distinct.push_back(entry->first);
        ids[i] = entry->second;
    }

    std::vector<std::size_t> byPath(distinct.size());
    std::iota(byPath.begin(), byPath.end(), std::size_t{0});
    // Sorts only the distinct ids. rank then gives each id its position among the sorted paths.
    std::sort(byPath.begin(), byPath.end(),
              [&](std::size_t a, std::size_t b) { return distinct[a] < distinct[b]; });
    std::vector<std::size_t> rank(distinct.size());
    for (std::size_t r = 0; r < byPath.size(); ++r)
        rank[byPath[r]] = r;

    // A counting sort by rank: next[r+1] counts the entries of rank r, and the prefix sum turns
    // the counts into the first slots. For ranks [1,0,1] the counts are [0,1,2], the prefix sums
    // are [0,1,3], and m_sorted becomes [1,0,2]. Equal paths keep their registration order.
    std::vector<std::size_t> next(distinct.size() + 1, 0);
    for (const std::size_t id : ids)
        ++next[rank[id] + 1];
    std::partial_sum(next.begin(), next.end(), next.begin());
    m_sorted.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_sorted[next[rank[ids[i]]]++] = i;

    m_loaded.clear();
    m_loaded.reserve(distinct.size());
    std::vector<std::string> unreadable;
    const int total = static_cast<int>(distinct.size());
    int done = 0;
    // Taking paths in byPath order leaves m_loaded sorted by path, which FindPicture's binary
    // search relies on.
    for (const std::size_t id : byPath) {
        Picture& picture = m_loaded.emplace_back();
        picture.path = distinct[id];
        std::string bytes;
        if (ReadFileBytes(picture.path, bytes))
            picture.data = std::make_shared<const std::string>(std::move(bytes));
        else
            unreadable.push_back(picture.path);
        if (progress)
            progress(++done, total);
    }
    return unreadable;
}

std::shared_ptr<const std::string> PictureLibrary::FindPicture(const std::string& path) const {
    const auto found =
        std::lower_bound(m_loaded.begin(), m_loaded.end(), path,
                         [](const Picture& picture, const std::string& p) { return picture.path < p; });
    // lower_bound gives the first path not less than the one sought, so only an exact match
    // counts.
    if (found == m_loaded.end() || found->path != path)
        return nullptr;
    return found->data;
}

std::vector<std::shared_ptr<const std::string>> PictureLibrary::Pictures() const {
    std::vector<std::shared_ptr<const std::string>> pictures;
    pictures.reserve(m_loaded.size());
    for (const Picture& picture : m_loaded) {
        // Unreadable files stay in m_loaded with null data and are left out here.
        if (picture.data)
            pictures.push_back(picture.data);
    }
    return pictures;
}

std::vector<std::string> PictureLibrary::Paths() const {
    std::vector<std::string> paths;
    paths.reserve(m_starts.size());
    for (const std::size_t i : m_sorted)
        paths.emplace_back(Entry(i));
    // Entries registered after the last load are not in m_sorted. They follow the sorted ones in
    // registration order.
    for (std::size_t i = m_sorted.size(); i < m_starts.size(); ++i)
        paths.emplace_back(Entry(i));
    return paths;
}
