/*
 * Tests that AnsiToString and StringToAnsi map single bytes to Windows-1252 characters and back,
 * with one character per byte and a nonzero substitute byte for characters outside the code page.
 */
#include "platform/core/AnsiText.h"

#include <gtest/gtest.h>

using namespace kestrelon::platform;

namespace {

// Each high byte must decode to exactly one character and encode back to the same byte.
TEST(AnsiTextTest, EveryByteFrom0x80To0xFFRoundTrips) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const QByteArray bytes(1, static_cast<char>(byte));
        const QString text = AnsiToString(bytes);
        EXPECT_EQ(text.size(), 1) << std::hex << byte;
        EXPECT_EQ(StringToAnsi(text), bytes) << std::hex << byte;
    }
}

TEST(AnsiTextTest, BytesMapToWindows1252Characters) {
    EXPECT_EQ(AnsiToString("\x80"), QString(QChar(0x20AC)));
    EXPECT_EQ(AnsiToString("\x9f"), QString(QChar(0x0178)));
    EXPECT_EQ(AnsiToString("\xe9"), QString(QChar(0x00E9)));
    EXPECT_EQ(AnsiToString(QByteArray("\x02 1250kg\r\n")), "\x02 1250kg\r\n");
}

// The middle character has no byte in the code page; it must become one non-NUL byte, so the
// length stays 3.
TEST(AnsiTextTest, CharactersOutsideTheCodePageBecomeTheSubstitute) {
    const QByteArray bytes = StringToAnsi(QString::fromUtf8("a\u4e2dz"));
    ASSERT_EQ(bytes.size(), 3);
    EXPECT_EQ(bytes[0], 'a');
    EXPECT_NE(bytes[1], '\0');
    EXPECT_EQ(bytes[2], 'z');
}

}  // namespace
