#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QSaveFile;
class QString;

// The one place that knows the operating system's path rules. Paths inside files and on the wire
// are in stored form: Windows-1251 bytes with '\' between names (on POSIX "/srv/a.tst" is stored
// as "\srv\a.tst"). They become native only at the moment a file is opened.

/// A native path (UTF-8 on POSIX) in stored form.
std::string NativeToStored(const std::string& nativePath);

/// A stored path in native form, as given (no letter-case lookup).
std::string StoredToNative(const std::string& storedPath);

/// A stored path as the examiner reads it.
QString DisplayPath(const std::string& storedPath);

/// The native path to open for a stored path: the path itself when it exists; otherwise, on a
/// case-sensitive file system, the one existing file whose path equals it regardless of letter case;
/// otherwise the path itself.
std::string ResolveForOpen(const std::string& storedPath);

/// The whole content of a file; false when it cannot be read.
bool ReadFileBytes(const std::string& storedPath, std::string& bytes);

/// Creates or replaces a file; throws AppError with the platform's text when that fails.
void WriteFileBytes(const std::string& storedPath, const std::string& bytes);

/// Creates or replaces a file written piece by piece, for output too large to hold whole. The file
/// takes the place of an earlier one only at Commit, so a failure on the way leaves that one as it
/// was. Every failure throws AppError with the platform's text.
class FileInPieces {
  public:
    explicit FileInPieces(const std::string& storedPath);
    ~FileInPieces();
    FileInPieces(const FileInPieces&) = delete;
    FileInPieces& operator=(const FileInPieces&) = delete;

    void Write(std::string_view bytes);
    void Commit();

  private:
    std::unique_ptr<QSaveFile> m_file;
};

/// Appends bytes in one write and flushes them to the disk (with the directory, when the file is new);
/// throws AppError when that fails, and then the file holds none of the bytes.
void AppendFileBytesDurably(const std::string& storedPath, const std::string& bytes);

bool FileExists(const std::string& storedPath);

/// Gives a file another name; throws AppError naming both files with the platform's text when that
/// fails (a file under the new name is never replaced).
void RenameFile(const std::string& storedFrom, const std::string& storedTo);

/// Removes a file; one that is not there is no error (nothing is reported either way).
void RemoveFileIfPresent(const std::string& storedPath);

/// The process's current directory in stored form, without a trailing backslash.
std::string CurrentDirStored();

/// The names (without directory) of the regular files in a directory whose name ends with the
/// suffix, regardless of its letter case, in the order the file system lists them.
std::vector<std::string> ListFilesWithSuffix(const std::string& storedDir, const std::string& suffix);
