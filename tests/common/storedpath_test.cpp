#include "apperror.h"
#include "cp1251.h"
#include "storedpath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::string Stored(const QString& nativePath)
{
    return NativeToStored(nativePath.toStdString());
}

void Touch(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(StoredPath, NativeAndStoredForms)
{
#ifndef Q_OS_WIN
    EXPECT_EQ(NativeToStored("/srv/exam/Tests/a.tst"), "\\srv\\exam\\Tests\\a.tst");
    EXPECT_EQ(StoredToNative("\\srv\\exam\\Tests\\a.tst"), "/srv/exam/Tests/a.tst");
#endif
    const std::string cyrillic = NativeToStored("Тесты/алгебра.tst");
    EXPECT_EQ(cyrillic, ToCp1251("Тесты\\алгебра.tst"));
    EXPECT_EQ(NativeToStored(StoredToNative(cyrillic)), cyrillic);
}

TEST(StoredPath, ReadsWritesAndAppends)
{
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

TEST(StoredPath, OtherLetterCaseIsFoundOnlyWhenTheWrittenPathIsMissing)
{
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

TEST(StoredPath, ListsFilesBySuffix)
{
    QTemporaryDir dir;
    Touch(dir.filePath(QStringLiteral("exam.tss")), "");
    Touch(dir.filePath(QStringLiteral("Экзамен.TSS")), "");
    Touch(dir.filePath(QStringLiteral("exam.log")), "");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.tss")));
    std::vector<std::string> names = ListFilesWithSuffix(Stored(dir.path()), ".tss");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"exam.tss", ToCp1251("Экзамен.TSS")}));
}

} // namespace
