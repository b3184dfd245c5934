#include "apperror.h"
#include "cp1251.h"
#include "storedpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

std::string Stored(const QString& nativePath) {
    return NativeToStored(nativePath.toStdString());
}

void Touch(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(StoredPath, NativeAndStoredForms) {
#ifndef Q_OS_WIN
    EXPECT_EQ(NativeToStored("/srv/exam/Tests/a.tst"), "\\srv\\exam\\Tests\\a.tst");
    EXPECT_EQ(StoredToNative("\\srv\\exam\\Tests\\a.tst"), "/srv/exam/Tests/a.tst");
#endif
    const std::string cyrillic = NativeToStored("Тесты/алгебра.tst");
    EXPECT_EQ(cyrillic, ToCp1251("Тесты\\алгебра.tst"));
    EXPECT_EQ(NativeToStored(StoredToNative(cyrillic)), cyrillic);
}

TEST(StoredPath, ReadsWritesAndAppends) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = Stored(dir.filePath(QStringLiteral("Журнал.log")));
    WriteFileBytes(path, "one\r\n");
    AppendFileBytesDurably(path, std::string("two\0\r\n", 6));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, std::string("one\r\ntwo\0\r\n", 11));
    EXPECT_TRUE(FileExists(path));

    const std::string missingDir = Stored(dir.filePath(QStringLiteral("absent/x.log")));
    EXPECT_THROW(WriteFileBytes(missingDir, "x"), AppError);
    EXPECT_THROW(AppendFileBytesDurably(missingDir, "x"), AppError);
    EXPECT_FALSE(ReadFileBytes(missingDir, bytes));
}

#ifndef _WIN32
// A disk that fills up in the middle of an append (a file size limit stands in for it): the append
// fails and the log keeps exactly what it had, so the next entry does not follow a torn one.
TEST(StoredPath, FailedAppendLeavesTheFileAsItWas) {
    QTemporaryDir dir;
    const std::string path = Stored(dir.filePath(QStringLiteral("full.log")));
    WriteFileBytes(path, "first\r\n");

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = 16;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    EXPECT_THROW(AppendFileBytesDurably(path, std::string(100, '+') + "\r\n"), AppError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, "first\r\n");
    AppendFileBytesDurably(path, "second\r\n");
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, "first\r\nsecond\r\n");
}
#endif

TEST(StoredPath, OtherLetterCaseIsFoundOnlyWhenTheWrittenPathIsMissing) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Pictures")));
    Touch(dir.filePath(QStringLiteral("Pictures/Map.GIF")), "gif");
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(Stored(dir.filePath(QStringLiteral("pictures/map.gif"))), bytes));
    EXPECT_EQ(bytes, "gif");

    // When the written path exists it is the one opened, even if another spelling exists too.
    Touch(dir.filePath(QStringLiteral("Pictures/map.gif")), "exact");
    ASSERT_TRUE(ReadFileBytes(Stored(dir.filePath(QStringLiteral("Pictures/map.gif"))), bytes));
    EXPECT_EQ(bytes, "exact");
    // Two spellings that differ only in case: neither is the one, so nothing is opened.
    EXPECT_FALSE(ReadFileBytes(Stored(dir.filePath(QStringLiteral("Pictures/MAP.gif"))), bytes));
}

TEST(StoredPath, ListsFilesBySuffix) {
    QTemporaryDir dir;
    Touch(dir.filePath(QStringLiteral("exam.tss")), "");
    Touch(dir.filePath(QStringLiteral("Экзамен.TSS")), "");
    Touch(dir.filePath(QStringLiteral("exam.log")), "");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.tss")));
    std::vector<std::string> names = ListFilesWithSuffix(Stored(dir.path()), ".tss");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"exam.tss", ToCp1251("Экзамен.TSS")}));
}

// Runs the test in a folder of its own, with the user's settings folder in it too.
class InstalledPathsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("work")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("config/tstest")));
        previousDir = QDir::currentPath();
        previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
        ASSERT_TRUE(QDir::setCurrent(root.filePath(QStringLiteral("work"))));
    }
    void TearDown() override {
        QDir::setCurrent(previousDir);
        if (previousConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previousConfig);
    }

    QTemporaryDir root;
    QString previousDir;
    QByteArray previousConfig;
};

TEST_F(InstalledPathsTest, SettingsFileIsTakenFromTheFirstFolderThatHasIt) {
#ifndef Q_OS_WIN
    const std::vector<std::string> folders = SettingsFolders();
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], Stored(QDir::currentPath()));
    EXPECT_EQ(folders[1], Stored(root.filePath(QStringLiteral("config/tstest"))));
    EXPECT_EQ(folders[2].substr(folders[2].size() - 7), "\\tstest");
#endif
    // No folder has it: the current directory's name, for the error to name.
    EXPECT_EQ(FindSettingsFile("client.ini"), "client.ini");

    const QString users = root.filePath(QStringLiteral("config/tstest/client.ini"));
    Touch(users, "SERVERHOST=auto");
    EXPECT_EQ(FindSettingsFile("client.ini"), Stored(users));

    // The current directory's file comes before the user's, also when only its letter case differs.
    Touch(QStringLiteral("Client.INI"), "SERVERHOST=10.0.0.1");
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(FindSettingsFile("client.ini"), bytes));
    EXPECT_EQ(bytes, "SERVERHOST=10.0.0.1");
}

TEST_F(InstalledPathsTest, FolderIsCopiedWritable) {
    const QString demo = root.filePath(QStringLiteral("demo"));
    ASSERT_TRUE(QDir().mkpath(demo + QStringLiteral("/Tests/Рисунки")));
    ASSERT_TRUE(QDir().mkpath(demo + QStringLiteral("/Results")));
    Touch(demo + QStringLiteral("/server.ini"), "WORKDIR=Work\r\n");
    Touch(demo + QStringLiteral("/Tests/Рисунки/a.gif"), "GIF89a");
    QFile::setPermissions(demo + QStringLiteral("/server.ini"), QFileDevice::ReadOwner);

    const QString copy = root.filePath(QStringLiteral("share/tstest/workspace"));
    CopyFolder(Stored(demo), Stored(copy));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(Stored(copy + QStringLiteral("/Tests/Рисунки/a.gif")), bytes));
    EXPECT_EQ(bytes, "GIF89a");
    EXPECT_TRUE(QFileInfo(copy + QStringLiteral("/Results")).isDir());
    EXPECT_TRUE(QFile::permissions(copy + QStringLiteral("/server.ini")) & QFileDevice::WriteOwner);

    // A second copy meets the files of the first: the error names the file of the copy it met, and
    // nothing is replaced.
    WriteFileBytes(Stored(copy + QStringLiteral("/server.ini")), "changed");
    try {
        CopyFolder(Stored(demo), Stored(copy));
        ADD_FAILURE() << "copied over an existing file";
    } catch (const AppError& error) {
        EXPECT_EQ(error.Subject().ToQString().indexOf(QDir::toNativeSeparators(copy + QStringLiteral("/"))),
                  QString::fromUtf8("Файл: ").size())
            << error.Message();
    }
    ASSERT_TRUE(ReadFileBytes(Stored(copy + QStringLiteral("/server.ini")), bytes));
    EXPECT_EQ(bytes, "changed");
}

} // namespace
