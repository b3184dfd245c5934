#pragma once

#include "cipher.h"
#include "teststore.h"
#include "utf8text.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// Import of the question banks other quiz systems export (Moodle XML, GIFT, Aiken) into a test:
// every question of a kind the stations show becomes one, and everything left out or changed on the
// way is listed.

enum class BankFormat { Moodle, Gift, Aiken };

/// "moodle", "gift" or "aiken".
std::optional<BankFormat> BankFormatNamed(const QString& name);

/// XML is Moodle's; a file with "ANSWER:" lines and no braces is Aiken; anything else is GIFT.
BankFormat DetectBankFormat(const QByteArray& content);

/// The one setting block of the test and where its texts and pictures come from.
struct ImportOptions {
    int32_t points = 1;                             // of every question
    std::vector<int32_t> thresholds{0, 50, 70, 85}; // the lowest percentage of grade 2, 3, ...
    int32_t timeType = 0;                           // as TTestSett::TimeType
    int32_t timeNum = 0;
    QString theme;           // empty: the bank's first category, else fallbackTheme
    QString fallbackTheme;   // the bank file's name, say
    std::string pictureStem; // pictures are named stem_1.gif, stem_2.gif, ... (ASCII)
};

/// "0,50,70,85": the grades' thresholds; false when the text is no list of numbers.
bool ParseThresholds(const QString& text, std::vector<int32_t>& thresholds);

/// "none", "test:MINUTES" or "question:SECONDS"; false for anything else.
bool ParseTimeRule(const QString& text, int32_t& timeType, int32_t& timeNum);

/// A picture stem of ASCII letters, digits, '-' and '_' made from a file's base name: Russian letters
/// spelt in Latin ones, blanks as '_', other characters left out; "picture" when nothing is left.
std::string PictureStem(const QString& baseName);

struct ImportProblem {
    int32_t question = 0; // the question's number in the test; 0 when it was not carried
    Utf8Text text;        // names the question by its number in the bank (and in the test) and its name
};

struct ImportedPicture {
    std::string name; // beside the test
    QByteArray gif;
};

struct ImportedTest {
    TestSlot test; // theme, one setting block, the questions
    std::vector<ImportedPicture> pictures;
    std::vector<ImportProblem> problems;
    int32_t bankQuestions = 0; // the questions the bank holds, carried or not
};

/// Writes the imported pictures beside the test and then the test, enciphered with key. Throws AppError
/// with the platform's text when a file cannot be written.
void WriteImportedTest(const ImportedTest& imported, const std::string& storedTestPath, const CipherKey& key);

/// Throws AppError when the content cannot be read as the format at all, or when the options break
/// the limits of a test (10 grades, thresholds rising within 0..100, a time of at least 1).
ImportedTest ImportBank(const QByteArray& content, BankFormat format, const ImportOptions& options);
