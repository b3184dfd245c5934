#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QDateTime;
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

/// Creates or replaces a file; throws AppError with the platform's text, about the file, when that fails.
void WriteFileBytes(const std::string& storedPath, const std::string& bytes);

/// Creates or replaces a file written piece by piece, for output too large to hold whole. The file
/// takes the place of an earlier one only at Commit, so a failure on the way leaves that one as it
/// was. Every failure throws AppError with the platform's text, about the file.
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
    std::string m_path;
};

/// Appends bytes in one write and flushes them to the disk (with the directory, when the file is new);
/// throws AppError when that fails, and then the file holds none of the bytes.
void AppendFileBytesDurably(const std::string& storedPath, const std::string& bytes);

bool FileExists(const std::string& storedPath);

/// What is at a stored path, a symbolic link not followed (a link, a folder, a pipe or a device is Other).
enum class PathKind { Nothing, RegularFile, Other };
PathKind PathKindAt(const std::string& storedPath);

/// Reads a file from its start in pieces of at most pieceBytes, each handed to take as it is read, so
/// that a large file is never held whole; false when it cannot be opened or read.
bool ReadFileInPieces(const std::string& storedPath, std::size_t pieceBytes,
                      const std::function<void(std::string_view)>& take);

bool FolderExists(const std::string& storedPath);

/// The path with "." and ".." taken out ("C:\ws\Work\..\Tests\a.tst" is "C:\ws\Tests\a.tst"), so
/// that two spellings of one file compare equal.
std::string CleanStoredPath(const std::string& storedPath);

/// The user's documents folder (the home folder where the system names none), in stored form.
std::string DocumentsFolder();

/// When a file was last written; an invalid time when it is not there.
QDateTime FileModified(const std::string& storedPath);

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

// Where an installed program finds its files. The folders of the product (TS_PRODUCT, "tstest")
// follow each system's rules: on Linux ~/.config/tstest, /etc/tstest, ~/.local/share/tstest.

/// The settings file of that name a program reads: the one in the current directory, else the one
/// in the user's settings folder, else the system's; the current directory's when none is there, so
/// that the failure to read it names the file the program looked for first.
std::string FindSettingsFile(const std::string& name);

/// The folders FindSettingsFile looks in, in its order.
std::vector<std::string> SettingsFolders();

/// The user's own data folder of the product, where a console started outside a workspace works.
std::string UserDataFolder();

/// The demo workspace installed with the program (DATADIR/tstest/demo beside its folder of programs),
/// or empty when there is none (a program run from its build tree).
std::string InstalledDemoFolder();

/// Copies a folder with everything in it into a new folder; throws AppError naming the file that
/// could not be copied.
void CopyFolder(const std::string& storedFrom, const std::string& storedTo);

/// Makes a folder the process's current directory; throws AppError naming it when that fails.
void ChangeCurrentDir(const std::string& storedDir);
