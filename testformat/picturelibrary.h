#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

    /// The bytes of the first entry equal to path, or nullptr. They are shared, never copied, and stay
    /// as they are for whoever holds them, also once the library has been reset or loaded again.
    std::shared_ptr<const std::string> FindPicture(const std::string& path) const;

    /// The bytes of every distinct picture of the last load that could be read, as FindPicture gives them.
    std::vector<std::shared_ptr<const std::string>> Pictures() const;

    int32_t PictureCount() const { return static_cast<int32_t>(m_starts.size()); }

    /// The entries: in the table's sorted order after LoadPictures, those registered since after them.
    std::vector<std::string> Paths() const;

  private:
    struct Picture {
        std::string path;
        std::shared_ptr<const std::string> data; // null when the file could not be read
    };

    std::string_view Entry(std::size_t i) const;

    // A run registers some 100,000 references to a few thousand files, so a registration only appends
    // its path to one buffer; the grouping by path waits for the load.
    std::string m_pathBytes;           // every registered path, one after the other
    std::vector<std::size_t> m_starts; // where entry i begins in m_pathBytes
    std::vector<std::size_t> m_sorted; // the entries registered before the last load, in the table's order
    std::vector<Picture> m_loaded;     // the distinct paths of the last load, sorted, with their bytes
};
