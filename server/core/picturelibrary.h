#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// The pictures the loaded tests refer to: every registration of a stored path, sorted by bytes,
/// with each distinct file held in memory once. Read-only once loaded.
class PictureLibrary {
public:
    /// PictureCount becomes 0; the data of the previous run is dropped.
    void Reset();

    /// Stores one more reference; throws AppError "Range check error" beyond the capacity.
    void RegisterPicture(const std::string& path);

    /// Sorts the entries and reads every distinct file once. Returns the paths whose file could not
    /// be read (their entries stay without data). progress(done, total) is called as files load.
    std::vector<std::string> LoadPictures(const std::function<void(int done, int total)>& progress = {});

    /// The bytes of the first entry equal to path, or nullptr.
    const std::string* FindPicture(const std::string& path) const;

    int32_t PictureCount() const { return static_cast<int32_t>(m_paths.size()); }
    const std::vector<std::string>& Paths() const { return m_paths; }

private:
    std::vector<std::string> m_paths;
    // Parallel to the first m_loaded paths, which LoadPictures sorted; set on the first of equal paths.
    // Entries registered later (settings previews after a run) stay outside the lookup until the next load.
    std::vector<std::shared_ptr<const std::string>> m_data;
    std::size_t m_loaded = 0;
};
