/*
 * Turns paths between the stored form (Windows-1251 bytes with '\' between names) and native Qt
 * paths, and does every file and folder operation of the program on stored paths. Each path passes
 * through NativeText first. Lookups and reads go through ResolveForOpen, which on POSIX can fix a
 * name's letter case. Writes, removal and rename targets use the path as written. Failures either
 * return false or throw AppError about the file, so callers never see Qt's error codes. The folder
 * helpers at the end build stored paths for settings, user data, documents and the installed demo
 * from Qt's standard locations.
 */
#include "storedpath.h"

#include "apperror.h"
#include "cp1251.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Decodes the Windows-1251 bytes, then on POSIX turns every '\' into '/' ("\srv\a.tst" becomes
// "/srv/a.tst"); Windows takes '\' as it is. On POSIX, a name that itself holds a backslash cannot
// be expressed in stored form.
QString NativeText(const std::string& storedPath) {
    QString text = Cp1251ToQString(storedPath);
#ifndef Q_OS_WIN
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    return text;
}

// The platform's text of a failed open, write or commit, about the file.
AppError FileFault(const QFileDevice& file, const std::string& storedPath) {
    return AppError(file.errorString(), FileSubject(DisplayPath(storedPath)));
}

#ifndef Q_OS_WIN
// An empty dir leaves a relative first name relative; a dir ending in '/' (the root "/") gets no
// second slash, so "/" and "srv" give "/srv".
QString JoinName(const QString& dir, const QString& name) {
    if (dir.isEmpty())
        return name;
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

// Walks the path name by name; where a name is missing as written, takes the one entry of its
// directory that equals it regardless of letter case.
QString MatchLetterCase(const QString& path) {
    // SkipEmptyParts drops the empty name before a leading '/' and between doubled slashes; the
    // next line restores the leading '/' for an absolute path.
    const QStringList names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString& name : names) {
        const QString candidate = JoinName(current, name);
        // A name that exists as written keeps its spelling, so a directory is listed only where a
        // name fails; "." and ".." are never matched against entries.
        if (name == QLatin1String(".") || name == QLatin1String("..") || QFileInfo::exists(candidate)) {
            current = candidate;
            continue;
        }
        // With nothing walked yet, a relative path's first name is looked for in the process's
        // current directory.
        const QDir dir(current.isEmpty() ? QStringLiteral(".") : current);
        QString found;
        for (const QString& entry :
             dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (!found.isEmpty())
                return path; // more than one spelling exists: none is the one
            found = entry;
        }
        // No entry matches: the original path comes back whole, so the later open fails on the
        // path as the caller wrote it.
        if (found.isEmpty())
            return path;
        // Later names are matched inside the real spelling. With only /srv/tests/a.tst on disk,
        // "/srv/Tests/A.TST" becomes "/srv/tests" and then "/srv/tests/a.tst".
        current = JoinName(current, found);
    }
    return current;
}
#endif

} // namespace

// The UTF-8 text is re-encoded as Windows-1251, and then bytes are replaced. In that encoding
// every character is one byte, so the byte '/' can only be a separator: "/srv/a.tst" becomes
// "\srv\a.tst".
std::string NativeToStored(const std::string& nativePath) {
    std::string stored =
        QStringToCp1251(QString::fromUtf8(nativePath.data(), static_cast<qsizetype>(nativePath.size())));
    for (char& c : stored) {
        if (c == '/')
            c = '\\';
    }
    return stored;
}

// toStdString gives UTF-8, the form NativeToStored expects back.
std::string StoredToNative(const std::string& storedPath) {
    return NativeText(storedPath).toStdString();
}

QString DisplayPath(const std::string& storedPath) {
    return QString::fromStdString(StoredToNative(storedPath));
}

// The existence check comes first, so the directory-listing walk runs only for a path that is
// missing as written. On Windows the converted path is returned unchanged.
std::string ResolveForOpen(const std::string& storedPath) {
    const QString path = NativeText(storedPath);
#ifndef Q_OS_WIN
    if (!QFileInfo::exists(path))
        return MatchLetterCase(path).toStdString();
#endif
    return path.toStdString();
}

bool ReadFileBytes(const std::string& storedPath, std::string& bytes) {
    QFile file(QString::fromStdString(ResolveForOpen(storedPath)));
    // Unbuffered lets read fill the string directly instead of going through QFile's own buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    // Straight into the string, without a second copy; what the file holds when it is opened.
    bytes.resize(static_cast<std::size_t>(std::max<qint64>(file.size(), 0)));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const qint64 got = file.read(bytes.data() + filled, static_cast<qint64>(bytes.size() - filled));
        // A read error discards the bytes read so far, so a caller never sees part of a file
        // together with true. An empty file skips the loop and returns "" with true.
        if (got < 0) {
            bytes.clear();
            return false;
        }
        // The file became shorter since it was opened: the last resize trims the string to the
        // bytes actually read.
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return true;
}

// The path is taken as written, without the letter-case lookup, so on POSIX a differently cased
// existing file is not the one replaced. Truncate empties the file before writing, so this
// replaces the file in place rather than through a temporary copy as FileInPieces does.
void WriteFileBytes(const std::string& storedPath, const std::string& bytes) {
    QFile file(NativeText(storedPath));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileFault(file, storedPath);
    // A short write and a failed flush both throw. The flush pushes QFile's buffer out here, where
    // its failure can still be reported, rather than at close in the destructor.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.flush())
        throw FileFault(file, storedPath);
}

// QSaveFile writes into a temporary file beside the target, which is what leaves the earlier file
// untouched until Commit.
FileInPieces::FileInPieces(const std::string& storedPath)
    : m_file(std::make_unique<QSaveFile>(NativeText(storedPath))), m_path(storedPath) {
    if (!m_file->open(QIODevice::WriteOnly))
        throw FileFault(*m_file, m_path);
}

FileInPieces::~FileInPieces() = default; // without Commit the earlier file stays

void FileInPieces::Write(std::string_view bytes) {
    // A short write throws at once, so a caller learns of a full disk at the piece that hit it.
    if (m_file->write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        throw FileFault(*m_file, m_path);
}

void FileInPieces::Commit() {
    // Qt 6.4's commit replaces the file even when the last buffered bytes could not be written (a full
    // disk, a size limit): the flush must succeed first.
    if (!m_file->flush() || !m_file->commit())
        throw FileFault(*m_file, m_path);
}

namespace {

// Both calls return 0 on success or -1 with errno set, which lets the caller check them in one
// way.
int SyncToDisk(int handle) {
#ifdef Q_OS_WIN
    return _commit(handle);
#else
    return fsync(handle);
#endif
}

// A file just created is only found again after a power failure once its directory is on the disk too.
// Windows keeps the directory entry with the file's own data. 0, or -1 with errno set, as SyncToDisk.
int SyncDirectoryOf([[maybe_unused]] const QString& nativePath) {
#ifndef Q_OS_WIN
    // absolutePath of the file is its containing directory; encodeName gives the bytes the file
    // system uses for that name.
    const QByteArray dir = QFile::encodeName(QFileInfo(nativePath).absolutePath());
    // O_DIRECTORY makes the open fail when the path is not a directory, and a directory can be
    // opened read-only only to sync it.
    const int handle = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (handle < 0)
        return -1;
    const int synced = fsync(handle);
    // close may overwrite errno, and the caller builds its message from errno after this returns.
    const int error = errno;
    ::close(handle);
    errno = error;
    return synced;
#else
    return 0;
#endif
}

} // namespace

void AppendFileBytesDurably(const std::string& storedPath, const std::string& bytes) {
    const QString path = NativeText(storedPath);
    // This is checked before the open, since an open with Append creates a missing file, and the
    // directory sync below is needed only when this call made the file.
    const bool created = !QFileInfo::exists(path);
    QFile file(path);
    // Unbuffered: after a failed write no bytes are left behind to go out when the file is closed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw FileFault(file, storedPath);
    // The size after opening is the cut-off point: everything past it is this call's bytes.
    const qint64 sizeBefore = file.size();
    // Whatever fails, the bytes are cut off again: a part of them may have reached the file (a full
    // disk), and a caller that tries again must not add them twice.
    const auto fail = [&](const Utf8Text& error) {
        // On failure the file is cut back to sizeBefore. A file this call created therefore stays,
        // empty.
        file.resize(sizeBefore);
        throw AppError(error, FileSubject(DisplayPath(storedPath)));
    };
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.flush())
        fail(file.errorString());
    // errno is read right after SyncToDisk, before any other call can change it.
    if (SyncToDisk(file.handle()) != 0 && errno != EINVAL) // EINVAL: a pipe or device, nothing to sync
        fail(std::strerror(errno));
    if (created && SyncDirectoryOf(path) != 0)
        fail(std::strerror(errno));
}

bool FileExists(const std::string& storedPath) {
    // isFile follows a symbolic link and is false for a folder, so a folder at the path counts as
    // no file.
    return QFileInfo(QString::fromStdString(ResolveForOpen(storedPath))).isFile();
}

void RenameFile(const std::string& storedFrom, const std::string& storedTo) {
    // The source gets the letter-case lookup so an existing file is found; the new name is used
    // exactly as written.
    QFile file(QString::fromStdString(ResolveForOpen(storedFrom)));
    if (!file.rename(NativeText(storedTo)))
        throw AppError(QString::fromUtf8("Файл %1 не переименован в %2: %3")
                           .arg(DisplayPath(storedFrom), DisplayPath(storedTo), file.errorString()));
}

std::string CleanStoredPath(const std::string& storedPath) {
    // cleanPath works on the native text; NativeToStored then brings its '/' separators back to
    // '\'.
    return NativeToStored(QDir::cleanPath(NativeText(storedPath)).toStdString());
}

QDateTime FileModified(const std::string& storedPath) {
    const QFileInfo file(QString::fromStdString(ResolveForOpen(storedPath)));
    // A folder or a missing path gives an invalid QDateTime, the same as a missing file.
    return file.isFile() ? file.lastModified() : QDateTime();
}

PathKind PathKindAt(const std::string& storedPath) {
    const QFileInfo info(QString::fromStdString(ResolveForOpen(storedPath)));
    // The link test comes first because exists and isFile follow links: a dangling link would
    // otherwise read as Nothing, and a link to a file as RegularFile.
    if (info.isSymLink() || info.isJunction())
        return PathKind::Other;
    if (!info.exists())
        return PathKind::Nothing;
    return info.isFile() ? PathKind::RegularFile : PathKind::Other;
}

bool ReadFileInPieces(const std::string& storedPath, std::size_t pieceBytes,
                      const std::function<void(std::string_view)>& take) {
    QFile file(QString::fromStdString(ResolveForOpen(storedPath)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    // One buffer is reused for every piece, so a view handed to take is valid only during that
    // call. With pieceBytes 0 the first read returns 0 and the function returns true without
    // calling take.
    std::string piece(pieceBytes, '\0');
    while (true) {
        const qint64 got = file.read(piece.data(), static_cast<qint64>(piece.size()));
        // A read error can come after earlier pieces were already handed to take; false then means
        // the data was incomplete.
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        take(std::string_view(piece.data(), static_cast<std::size_t>(got)));
    }
}

bool FolderExists(const std::string& storedPath) {
    return QFileInfo(QString::fromStdString(ResolveForOpen(storedPath))).isDir();
}

void RemoveFileIfPresent(const std::string& storedPath) {
    // No letter-case lookup, and the result is ignored, so a file that is missing or locked goes
    // unreported.
    QFile::remove(NativeText(storedPath));
}

std::string CurrentDirStored() {
    std::string stored = NativeToStored(QDir::currentPath().toStdString());
    // The size limit keeps a lone root separator: "/" becomes "\" and stays.
    while (stored.size() > 1 && stored.back() == '\\')
        stored.pop_back();
    return stored;
}

std::vector<std::string> ListFilesWithSuffix(const std::string& storedDir, const std::string& suffix) {
    std::vector<std::string> names;
    // A missing directory lists no entries, so the result is empty rather than an error.
    const QDir dir(QString::fromStdString(ResolveForOpen(storedDir)));
    const QString wanted = Cp1251ToQString(suffix);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // The suffix is compared as decoded text, so letter case is ignored for Cyrillic letters
        // as well as Latin ones.
        if (entry.fileName().endsWith(wanted, Qt::CaseInsensitive))
            names.push_back(QStringToCp1251(entry.fileName()));
    }
    return names;
}

namespace {

std::string StoredFolder(const QString& nativeDir) {
    // cleanPath drops a trailing '/' and doubled separators, so folders from different sources
    // join with names in the same way.
    return NativeToStored(QDir::cleanPath(nativeDir).toStdString());
}

std::string InFolder(const std::string& storedDir, const std::string& name) {
    // A separator is added only when the folder lacks one; an empty folder gives the bare name,
    // which is relative to the current directory.
    return storedDir.empty() || storedDir.back() == '\\' ? storedDir + name : storedDir + '\\' + name;
}

} // namespace

std::vector<std::string> SettingsFolders() {
    const QString product = QStringLiteral(TS_PRODUCT);
    // The current directory always comes first, then the first config location, which Qt gives as
    // the user's own.
    std::vector<std::string> folders{CurrentDirStored()};
    const QStringList config = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty())
        folders.push_back(StoredFolder(config.first() + QLatin1Char('/') + product));
#ifdef Q_OS_WIN
    if (config.size() > 1) // ProgramData, shared by every user
        folders.push_back(StoredFolder(config.last() + QLatin1Char('/') + product));
#else
    // On POSIX the system folder comes from the build-time configuration directory, not from
    // QStandardPaths.
    folders.push_back(StoredFolder(QStringLiteral(TS_SYSCONFDIR "/") + product));
#endif
    return folders;
}

std::string FindSettingsFile(const std::string& name) {
    for (const std::string& folder : SettingsFolders()) {
        // The path returned keeps the folder's spelling; a later open resolves its letter case
        // again.
        if (FileExists(InFolder(folder, name)))
            return InFolder(folder, name);
    }
    return name;
}

std::string UserDataFolder() {
    return StoredFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        QStringLiteral("/" TS_PRODUCT));
}

std::string DocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return StoredFolder(documents.isEmpty() ? QDir::homePath() : documents);
}

std::string InstalledDemoFolder() {
    // The demo is located from the executable's own folder, so the result does not depend on the
    // current directory.
    const QString demo =
        QCoreApplication::applicationDirPath() + QStringLiteral("/" TS_DATA_FROM_BIN "/" TS_PRODUCT "/demo");
    return QFileInfo(demo).isDir() ? StoredFolder(demo) : std::string();
}

void CopyFolder(const std::string& storedFrom, const std::string& storedTo) {
    const QString from = NativeText(storedFrom);
    const QString to = NativeText(storedTo);
    const auto fail = [](const QString& path, const QString& reason) {
        throw AppError(reason, FileSubject(QDir::toNativeSeparators(path)));
    };
    const auto makeFolder = [&](const QString& path) {
        // mkpath also makes missing parent folders, and it succeeds when the folder already
        // exists.
        if (!QDir().mkpath(path))
            fail(path, QString::fromUtf8("Не удаётся создать папку"));
    };
    makeFolder(to);
    QDirIterator entries(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        // The entry's path relative to the source root is placed under the target root: copying /a
        // to /b, the entry /a/x/y.txt goes to /b/x/y.txt.
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(entry.filePath());
        if (entry.isDir()) {
            makeFolder(target);
            continue;
        }
        QFile source(entry.filePath());
        // QFile::copy does not overwrite, so a file already at the target makes the whole copy
        // stop with an error.
        if (!source.copy(target))
            fail(target, source.errorString());
        // Installed files are read-only; the copy is the user's to change.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    }
}

void ChangeCurrentDir(const std::string& storedDir) {
    // The path is used as written, without the letter-case lookup.
    if (!QDir::setCurrent(NativeText(storedDir)))
        throw AppError(DisplayPath(storedDir) + QString::fromUtf8(": не удаётся перейти в эту папку"));
}
