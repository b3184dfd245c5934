/*
 * Checks that pipe-separated wire fields come off the front of a message one at a time, each call
 * shortening the string, and that a line built with WireFields takes apart into the same fields.
 * Reading an int field from an empty string, or from text with a stray blank, throws AppError.
 */
#include "apperror.h"
#include "wirecontract.h"

#include <gtest/gtest.h>

namespace {

TEST(WireFields, TakeFromTheFrontUntilNothingIsLeft) {
    std::string message = "12|two||-3";
    EXPECT_EQ(TakeIntField(message), 12);
    EXPECT_EQ(message, "two||-3");
    EXPECT_EQ(TakeStrField(message), "two");
    EXPECT_EQ(TakeStrField(message), "");
    EXPECT_EQ(TakeIntField(message), -3);
    EXPECT_EQ(message, "");
    EXPECT_EQ(TakeStrField(message), "");
    EXPECT_THROW(TakeIntField(message), AppError);
    message = "1 |x";
    EXPECT_THROW(TakeIntField(message), AppError);
}

TEST(WireFields, ComposedFieldsTakeApartAgain) {
    WireFields fields;
    fields.Add("a");
    fields.Add("");
    fields.Add(-7);
    std::string line = fields.Line();
    EXPECT_EQ(line, "a||-7\r\n");
    // Line ends with CR LF, so it is cut off first; otherwise the last field would read as
    // "-7\r\n".
    line.resize(line.size() - 2);
    EXPECT_EQ(TakeStrField(line), "a");
    EXPECT_EQ(TakeStrField(line), "");
    EXPECT_EQ(TakeIntField(line), -7);
    EXPECT_EQ(WireFields().Line(), "\r\n");
}

} // namespace
