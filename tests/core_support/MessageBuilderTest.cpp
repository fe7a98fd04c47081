/*
 * Checks MessageBuilder's text. By default each item gets one blank before it unless the text so
 * far is empty, and numbers take the stream's default format. A builder made with false
 * concatenates its items, and a null C string adds nothing.
 */
#include <gtest/gtest.h>

#include "Quivrance/Core/MessageBuilder.h"

using qv::core::MessageBuilder;

TEST(MessageBuilder, SpacedPutsOneBlankBetweenItemsAndNoneFirst) {
    MessageBuilder builder;
    builder << "a" << std::string() << "b";
    // The empty item still gets its blank: the text before it was not empty.
    EXPECT_EQ(builder.str(), "a  b");

    MessageBuilder first;
    first << "" << "x";
    EXPECT_EQ(first.str(), "x");
}

TEST(MessageBuilder, FormatsNumbersWithStreamDefaults) {
    MessageBuilder builder;
    builder << "count" << 42 << 3.14159265 << 1e20 << size_t(7) << -5L;
    EXPECT_EQ(builder.str(), "count 42 3.14159 1e+20 7 -5");
}

TEST(MessageBuilder, UnspacedConcatenates) {
    MessageBuilder builder(false);
    const char* missing = nullptr;
    builder << "line " << 12 << missing << std::string("\n") << 0.5;
    EXPECT_EQ(builder.str(), "line 12\n0.5");
}
