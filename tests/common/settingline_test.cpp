/*
 * Checks helpers for Windows-1251 settings text. They split a "key = value" line, take integers
 * off a comma list, cut backslash paths, and upper-case Latin and Cyrillic letters.
 * SplitSettingLine returns copies. SplitSettingLineInPlace upper-cases the key inside the given
 * line and returns views into it. Both are run on every case and must agree.
 */
#include "apperror.h"
#include "cp1251.h"
#include "settingline.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* line;
    const char* key;
    const char* value;
};

TEST(SplitSettingLine, KeysAndValues) {
    // The key is the text before the first '=', trimmed and upper-cased. The value is everything
    // after that '=', trimmed of blanks, tabs and CR. Without '=', the key is empty and the
    // trimmed line becomes the value.
    const SplitCase cases[] = {
        {"  Work dir  =  C:\\Tests  ", "WORK DIR", "C:\\Tests"},
        {"port=6000", "PORT", "6000"},
        {"A = B = C", "A", "B = C"},
        {"no equals here ", "", "no equals here"},
        {"=value", "", "value"},
        {"key=", "KEY", ""},
        {" \t \r ", "", ""},
        {"k=\tin\tside\r", "K", "in\tside"},
        {"", "", ""},
    };
    for (const SplitCase& c : cases) {
        const SettingLine split = SplitSettingLine(c.line);
        EXPECT_EQ(split.key, c.key) << c.line;
        EXPECT_EQ(split.value, c.value) << c.line;

        std::string line = c.line;
        const SettingLineView inPlace = SplitSettingLineInPlace(line);
        EXPECT_EQ(inPlace.key, c.key) << c.line;
        EXPECT_EQ(inPlace.value, c.value) << c.line;
    }
}

TEST(SplitSettingLine, InPlaceUpperCasesOnlyTheKeyWithinTheLine) {
    std::string line = " port = Server=Host ";
    const SettingLineView split = SplitSettingLineInPlace(line);
    EXPECT_EQ(line, " PORT = Server=Host ");
    // The key view points into the line itself, just past its one leading blank.
    EXPECT_EQ(split.key.data(), line.data() + 1);
    EXPECT_EQ(split.value, "Server=Host");
}

TEST(SplitSettingLine, CyrillicKeyIsNotUpperCased) {
    const std::string key = ToCp1251("тема");
    // Key upper-casing changes only Latin letters, so a Cyrillic key stays as written.
    EXPECT_EQ(SplitSettingLine(key + "=x").key, key);
    std::string line = key + "=x";
    EXPECT_EQ(SplitSettingLineInPlace(line).key, key);
}

TEST(TakeListInt, TakesItemsInOrder) {
    std::string list = "3,5,7";
    EXPECT_EQ(TakeListInt(list), 3);
    EXPECT_EQ(TakeListInt(list), 5);
    EXPECT_EQ(TakeListInt(list), 7);
    EXPECT_TRUE(list.empty());
    // Taking from an empty list throws.
    EXPECT_THROW(TakeListInt(list), AppError);

    std::string spaced = "1, 2";
    EXPECT_EQ(TakeListInt(spaced), 1);
    EXPECT_EQ(TakeListInt(spaced), 2);

    std::string trailingSpace = "1 ,2";
    // A blank before an item is skipped, but one before the comma makes the item invalid.
    EXPECT_THROW(TakeListInt(trailingSpace), AppError);
}

TEST(PathHelpers, DirOfPathAndStripExtension) {
    // DirOfPath cuts at the last backslash only. A path at the root or with no backslash gives an
    // empty result, and forward slashes are not separators.
    const std::pair<const char*, const char*> dirs[] = {
        {"C:\\Tests\\alg.tst", "C:\\Tests"},
        {"C:\\alg.tst", "C:"},
        {"alg.tst", ""},
        {"\\alg.tst", ""},
        {"", ""},
        {"\\\\srv\\share\\t.tst", "\\\\srv\\share"},
        {"dir\\", "dir"},
        {"a/b/c", ""},
    };
    for (const auto& [path, dir] : dirs)
        EXPECT_EQ(DirOfPath(path), dir) << path;

    const std::pair<const char*, const char*> names[] = {
        {"exam.tss", "exam"}, {"a.b.tss", "a.b"}, {".tss", ""}, {"exam", "exam"}};
    for (const auto& [name, stripped] : names)
        EXPECT_EQ(StripExtension(name), stripped) << name;
}

TEST(UpCaseCyr, LettersOfBothAlphabets) {
    const std::string lower = ToCp1251("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    const std::string upper = ToCp1251("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    ASSERT_EQ(lower.size(), 33u);
    EXPECT_EQ(UpCaseCyrText(lower), upper);
    EXPECT_EQ(UpCaseCyrText(upper), upper);
    EXPECT_EQ(UpCaseCyrText("q1-Z.?"), "Q1-Z.?");
    EXPECT_EQ(UpCaseCyrText(ToCp1251("МоСкВа New")), ToCp1251("МОСКВА NEW"));
    // Lower-case ё becomes Ё, not Е.
    EXPECT_NE(UpCaseCyr(ToCp1251("ё")[0]), ToCp1251("Е")[0]);
}

} // namespace
