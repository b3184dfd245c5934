/*
 * Checks the two integer readers. StrToIntStrict takes a whole text as a 32-bit integer or throws
 * an AppError that quotes the text. StrToIntLenient reads a leading number and ignores whatever
 * follows.
 */
#include "apperror.h"
#include "intconv.h"

#include <gtest/gtest.h>

namespace {

TEST(StrToIntStrict, AcceptedForms) {
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 0},
        {"42", 42},
        {"  42", 42},
        {"+7", 7},
        {"-7", -7},
        {"$1B58", 7000},
        {"0x1b58", 7000},
        {"0X10", 16},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"007", 7},
    };
    // Leading spaces, a sign, and hex with $ or 0x are accepted. Hex spans all 32 bits, so
    // $FFFFFFFF gives -1.
    for (const auto& [text, value] : cases)
        EXPECT_EQ(StrToIntStrict(text), value) << text;
}

TEST(StrToIntStrict, ErrorsNameTheText) {
    // Refused: trailing blanks, a tab before the number, a bare sign or prefix, and values past
    // the 32-bit range, in decimal or in hex.
    const char* cases[] = {"",  " ",  "12 ",        "12x",         "x12",        "+",   "-",
                           "$", "0x", "2147483648", "-2147483649", "$100000000", "1 2", "\t1"};
    for (const char* text : cases) {
        try {
            StrToIntStrict(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const AppError& error) {
            EXPECT_EQ(std::string(error.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(StrToIntLenient, StopsAtTheFirstForeignCharacter) {
    // A leading 'x' also starts hex here, and text with no number gives 0.
    const std::pair<const char*, int32_t> cases[] = {
        {"7000", 7000}, {"70x0", 70},    {"", 0},         {"abc", 0},       {" 12", 12},
        {"-5", -5},     {"$1B58", 7000}, {"x1B58", 7000}, {"0x1b58", 7000}, {"12 34", 12},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(StrToIntLenient(text), value) << text;
}

} // namespace
