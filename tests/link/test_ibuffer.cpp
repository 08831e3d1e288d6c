/*
 * Pins down how iBuffer behaves from outside: growth and ownership of its storage, parsers,
 * printf-like formatting, code conversions, line splitting, timestamps and file access. Parser
 * tests check the returned value together with the bytes left over, because a call such as TakeInt
 * cuts what it reads off the front. Formatting tests hold returned pointers across later calls,
 * since the caller does not own that text. The last test feeds random bytes to the parsers and
 * checks length and terminator afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "VirtualClock.h"
#include "link/Ibuffer.h"

namespace {

std::string bytes(const iBuffer& b)
{
    return b.ToString();
}

// Expected texts end in a space because one follows each byte. The loop variable is unsigned, as a
// negative char would print as eight digits and no longer fit tmp.
std::string hex(const std::string& s)
{
    std::string out;
    char tmp[4];
    for (unsigned char c : s) {
        std::snprintf(tmp, sizeof tmp, "%02X ", c);
        out += tmp;
    }
    return out;
}

TEST(IBufferStorage, CapacityAndGrowth)
{
    EXPECT_EQ(iBuffer().Capacity(), 100);
    EXPECT_EQ(iBuffer("").Capacity(), 100);
    EXPECT_EQ(iBuffer(static_cast<const char*>(nullptr)).Length(), 0);
    EXPECT_EQ(iBuffer(std::string(60, 'x').c_str()).Capacity(), 120);

    iBuffer a;
    // Growth sets in before the buffer is full: 85 leaves 15 bytes spare and keeps the 100, but 95
    // leaves only 5 and moves the capacity to 400.
    a.Reserve(85);
    EXPECT_EQ(a.Capacity(), 100);
    a.Reserve(95);
    EXPECT_EQ(a.Capacity(), 400);
}

TEST(IBufferStorage, DeleteKeepsTerminatorAndRefusesImpossibleRanges)
{
    iBuffer b("abcdef");
    EXPECT_TRUE(b.Delete(0, 3));
    EXPECT_EQ(bytes(b), "def");
    b.AppendByte('X');
    EXPECT_EQ(bytes(b), "defX");
    EXPECT_STREQ(b.Data(), "defX");

    iBuffer c("abc");
    EXPECT_FALSE(c.Delete(5, 1)); // beyond the end: nothing changes
    EXPECT_FALSE(c.Delete(-1, 1));
    EXPECT_EQ(bytes(c), "abc");
    EXPECT_TRUE(c.Delete(1, 1000));
    EXPECT_EQ(bytes(c), "a");
    EXPECT_TRUE(c.Delete(0, 0));
}

TEST(IBufferStorage, StringAtWalksZeroSeparatedTexts)
{
    iBuffer b;
    // The length is passed because strlen would stop after ab. Index 2 then starts right behind
    // the second zero and reads as empty.
    b.AppendBytes("ab\0cd\0", 6);
    EXPECT_STREQ(b.StringAt(0), "ab");
    EXPECT_STREQ(b.StringAt(1), "cd");
    EXPECT_STREQ(b.StringAt(2), "");
    EXPECT_STREQ(b.StringAt(7), ""); // fewer zeros than asked: empty text
    EXPECT_EQ(b.TextLength(), 2);
    EXPECT_EQ(b.ByteAt(6), 0);
    EXPECT_EQ(b.ByteAt(7), 0);
    EXPECT_EQ(b.ByteAt(-1), 0);
}

TEST(IBufferStorage, CopiesAreDeepAndPrependWorks)
{
    iBuffer a("xyz");
    iBuffer b(a);
    b.Append("1");
    // Self-assignment must not release the storage before it is copied.
    a = a;
    EXPECT_EQ(bytes(a), "xyz");
    EXPECT_EQ(bytes(b), "xyz1");
    b.Prepend(iBuffer("<"));
    EXPECT_EQ(bytes(b), "<xyz1");
    EXPECT_EQ(bytes(a + "!" + static_cast<std::uint8_t>('?')), "xyz!?");
    // Source and target are one object, so the old length bounds the copy and growth must not
    // leave the source in released storage.
    b.Append(b);
    EXPECT_EQ(bytes(b), "<xyz1<xyz1");
}

// A move hands the storage over without copying; the source stays a valid,
// empty buffer that can be used again.
TEST(IBufferStorage, MoveHandsTheStorageOver)
{
    static_assert(std::is_nothrow_move_constructible_v<iBuffer>);
    iBuffer a("payload");
    const char* storage = a.Data();
    iBuffer b(std::move(a));
    EXPECT_EQ(b.Data(), storage);
    EXPECT_EQ(bytes(b), "payload");
    EXPECT_EQ(a.Length(), 0); // NOLINT: the moved-from state is specified
    EXPECT_STREQ(a.Data(), "");
    EXPECT_EQ(a.LastByte(), 0);
    a.Append("again");
    EXPECT_EQ(bytes(a), "again");

    iBuffer c(std::move(b));
    iBuffer d(c); // a copy of a moved-to buffer, and of a moved-from one
    const iBuffer e(b);
    EXPECT_EQ(bytes(d), "payload");
    EXPECT_EQ(e.Length(), 0);
    b = c; // a moved-from buffer takes an assignment
    EXPECT_EQ(bytes(b), "payload");
    iBuffer f(std::move(d));
    d.Clear();
    // Start 0 is allowed on an empty buffer and the count is cut to nothing, so the call succeeds.
    EXPECT_TRUE(d.Delete(0, 1));
    d.ToMazovia();
    EXPECT_EQ(d.TakeInt(), 0);
    EXPECT_EQ(bytes(d), "");
    d = std::move(f);
    EXPECT_EQ(bytes(d), "payload");
}

TEST(IBufferParse, TakeIntAndMarkers)
{
    iBuffer b("  -007;12");
    EXPECT_EQ(b.TakeInt(), -7);
    EXPECT_EQ(bytes(b), "12");

    iBuffer c("abc");
    // A missing or empty marker gives 0, which is also a valid number; only the unchanged content
    // shows that nothing was found.
    EXPECT_EQ(c.TakeIntAfter("#C"), 0);
    EXPECT_EQ(bytes(c), "abc");
    EXPECT_EQ(c.TakeIntAfter(""), 0);
    EXPECT_EQ(bytes(c), "abc");
    EXPECT_EQ(c.TakeInt(), 0); // no number: just the first character goes
    EXPECT_EQ(bytes(c), "bc");

    iBuffer d("x#C49;5;1;14;3");
    EXPECT_EQ(d.TakeIntAfter("#C"), 49);
    EXPECT_EQ(d.TakeInt(), 5);
    EXPECT_EQ(bytes(d), "1;14;3");

    std::int64_t v = 0;
    EXPECT_EQ(d.ParseInt("99999999999999999999", v), 20); // wraps, never traps
}

TEST(IBufferParse, TakeHex)
{
    // The first character that is no hex digit ends the number and is removed with it: 1F;3 gives
    // 31 and leaves 3. With no digits in front, as in ;5, the value is 0 and the separator still
    // goes.
    struct Case {
        const char* in;
        std::int64_t value;
        const char* rest;
    } cases[] = {
        {"1F;3", 31, "3"}, {"0x1a/z", 26, "z"}, {" ff", 255, ""}, {";5", 0, "5"}, {"", 0, ""},
    };
    for (const auto& c : cases) {
        iBuffer b(c.in);
        EXPECT_EQ(b.TakeHex(), c.value) << c.in;
        EXPECT_EQ(bytes(b), c.rest) << c.in;
    }
    iBuffer m("ab#V0C,1");
    EXPECT_EQ(m.TakeHexAfter("#V"), 12);
    EXPECT_EQ(bytes(m), "1");
}

TEST(IBufferParse, TakeFloatAndDecimalPoint)
{
    // Comma and point both serve as the decimal sign, and a second one ends the number: 1.2.3
    // gives 1.2 and leaves 3. Text without a number stays whole, whereas TakeInt drops a character
    // in that case.
    struct Case {
        const char* in;
        double value;
        const char* rest;
    } cases[] = {
        {"23,00/8.00/", 23.0, "8.00/"},
        {"1.2.3", 1.2, "3"},
        {"12,50;3", 12.5, "3"},
        {"abc", 0, "abc"},
        {"-", 0, "-"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        iBuffer b(c.in);
        EXPECT_DOUBLE_EQ(b.TakeFloat(), c.value) << c.in;
        EXPECT_EQ(bytes(b), c.rest) << c.in;
    }
    // Just the first field is searched: in 5;23.00 the separator at position 1 comes before the
    // point, so the answer is false.
    EXPECT_FALSE(iBuffer("5;23.00").HasDecimalPoint());
    EXPECT_TRUE(iBuffer("23.00;5").HasDecimalPoint());
    EXPECT_FALSE(iBuffer("2300").HasDecimalPoint());
    EXPECT_TRUE(iBuffer(";1.5").HasDecimalPoint()); // a separator at position 0 does not count
}

TEST(IBufferFormat, NumbersAndHex)
{
    iBuffer b;
    EXPECT_STREQ(b.FormatByteHex(0x0A), "0A");
    // The second argument is a width in bytes, not digits: 1 keeps the low byte of 0x1234, and 8
    // pads to sixteen digits.
    EXPECT_STREQ(b.FormatHex(0x1234, 1), "34");
    EXPECT_STREQ(b.FormatHex(-1, 2), "FFFF");
    EXPECT_STREQ(b.FormatHex(0x1234, 8), "0000000000001234");
    EXPECT_STREQ(b.FormatInt(-5), "-5");
    EXPECT_STREQ(b.FormatInt64(1234567890123LL), "1234567890123");
    // A signed value is widened to 64 bits with its sign, an unsigned one is not, so the same 32
    // bits give sixteen or eight digits.
    EXPECT_STREQ(b.FormatHexShort(static_cast<std::int32_t>(-1)), "FFFFFFFFFFFFFFFF");
    EXPECT_STREQ(b.FormatHexShort(static_cast<std::uint32_t>(0xFFFFFFFFu)), "FFFFFFFF");
    EXPECT_STREQ(b.FormatFloat(1.5), "1.500000");
    b.SetFloatFormat("%.2f");
    EXPECT_STREQ(b.FormatFloat(23), "23.00");
    EXPECT_STREQ(b.Format("%d-%d", 7, 9), "7-9");
    // A 64-bit conversion takes both 32-bit arguments as one value, low half first: 0x01234567
    // above 0x89ABCDEF.
    EXPECT_STREQ(b.Format("%llX", 0x89ABCDEFu, 0x01234567u), "123456789ABCDEF");
}

TEST(IBufferFormat, ResultsStayValidTogetherAndTheAreaIsNeverOverrun)
{
    iBuffer b;
    const char* one = b.FormatInt(1);
    const char* two = b.FormatInt(22);
    EXPECT_STREQ(one, "1");
    EXPECT_STREQ(two, "22");
    // Thousands of results recycle the area; a long result gets its own storage.
    for (int i = 0; i < 5000; ++i)
        ASSERT_STREQ(b.FormatHex(i, 8), b.FormatHex(i, 8));
    b.SetFloatFormat("%01500.1f");
    EXPECT_EQ(std::string(b.FormatFloat(1.0)).size(), 1500u);
}

// A result longer than the results area belongs to its own buffer: another
// buffer's long result never frees or overwrites it.
TEST(IBufferFormat, LongResultsBelongToTheirBuffer)
{
    iBuffer first;
    iBuffer second;
    first.SetFloatFormat("%01500.1f");
    second.SetFloatFormat("%01500.1f");
    // The width is 1500 and 1.0 takes three characters, which leaves 1497 zeros in front.
    const std::string expectOne = std::string(1497, '0') + "1.0";
    const char* one = first.FormatFloat(1.0);
    const char* two = second.FormatFloat(2.0);
    EXPECT_TRUE(one == expectOne);
    EXPECT_TRUE(two == std::string(1497, '0') + "2.0");
    {
        iBuffer third;
        third.SetFloatFormat("%01600.1f");
        third.FormatFloat(3.0);
    }
    EXPECT_TRUE(one == expectOne) << "a destroyed buffer took it along";
    // Short results of the same buffer do not release it either.
    first.FormatInt(5);
    EXPECT_TRUE(one == expectOne);
    // A copy or a moved-to buffer does not share it.
    iBuffer copy(first);
    const char* copied = copy.FormatFloat(4.0); // the copy has no float format: "%f"
    EXPECT_STREQ(copied, "4.000000");
    EXPECT_TRUE(one == expectOne);
}

// Format gives the whole printf result, however long, and stays in the C locale.
TEST(IBufferFormat, FormatGivesTheWholeResult)
{
    iBuffer b;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"%0600d", std::string(599, '0') + "7"},
        {"%-511d|", "7" + std::string(510, ' ') + "|"},
        {"%0512d", std::string(511, '0') + "7"},
        {std::string(2000, 'x') + "%d", std::string(2000, 'x') + "7"},
    };
    for (const auto& [format, expected] : cases) {
        SCOPED_TRACE(format.size());
        const char* text = b.Format(format.c_str(), 7, 0);
        EXPECT_EQ(std::string(text).size(), expected.size());
        EXPECT_TRUE(text == expected);
    }
    // A double travels as the low and high halves of its bit pattern, and memcpy reads those bits
    // without breaking the aliasing rules.
    double d = 1234.5;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    EXPECT_STREQ(b.Format("%.1f", static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)),
                 "1234.5");
}

TEST(IBufferFormat, RoundTo)
{
    // 0.125 is exact in binary, so this is a true tie; it goes up to 0.13, where rounding to even
    // would give 0.12.
    EXPECT_DOUBLE_EQ(iBuffer::RoundTo(0.125, 2), 0.13);
    EXPECT_DOUBLE_EQ(iBuffer::RoundTo(1.0 * 0.01, 2), 0.01);
    EXPECT_DOUBLE_EQ(iBuffer::RoundTo(2.344, 2), 2.34);
}

TEST(IBufferCodes, HexTextEscapeAndUnescape)
{
    iBuffer h("1b5C");
    EXPECT_TRUE(h.FromHexText());
    EXPECT_EQ(bytes(h), "\x1b\x5c");
    iBuffer g("1G");
    EXPECT_FALSE(g.FromHexText());
    iBuffer odd("ABC");
    EXPECT_FALSE(odd.FromHexText());
    iBuffer t(std::string_view("\x1b\x5c\xff", 3));
    t.ToHexText();
    EXPECT_EQ(bytes(t), "1B5CFF");

    iBuffer e(std::string_view("\x1b\x50\x41\xb9\x7f", 5));
    e.Escape();
    EXPECT_EQ(bytes(e), "[x1B]PA[xB9][x7F]");
    iBuffer z(std::string_view("a\0b", 3));
    z.Escape();
    EXPECT_EQ(bytes(z), "a[x00]b");

    iBuffer u("[x1b][x1B][xZZ]");
    u.Unescape();
    EXPECT_EQ(bytes(u), std::string("\x1b\x1b[xZZ]"));
    iBuffer cut("[x1");
    cut.Unescape();
    EXPECT_EQ(bytes(cut), "[x1");
}

TEST(IBufferCodes, MazoviaXorAndCrc)
{
    iBuffer m(std::string_view("\xa3\xf3\x64\x9f", 4)); // Łódź in CP1250
    m.ToMazovia();
    EXPECT_EQ(hex(bytes(m)), "9C A2 64 A6 ");
    m.FromMazovia();
    EXPECT_EQ(hex(bytes(m)), "A3 F3 64 9F ");

    // Worked through in hex: 30 ^ 23 is 13, ^ 63 is 70, and folding in FF gives 8F.
    EXPECT_EQ(iBuffer("0#c").Xor(0, 0xFF), 0x8F);

    iBuffer c("123456789");
    // 4B37 is the check value of the Modbus CRC-16 for these nine digits. The high byte is stored
    // first, and a buffer of one byte is too short to hold a checksum.
    c.AppendCrc();
    EXPECT_EQ(c.Length(), 11);
    EXPECT_EQ(c.ByteAt(9), 0x4B);
    EXPECT_EQ(c.ByteAt(10), 0x37);
    EXPECT_TRUE(c.CheckCrc());
    c.Data()[0] = '0';
    EXPECT_FALSE(c.CheckCrc());
    EXPECT_FALSE(iBuffer("a").CheckCrc());
}

TEST(IBufferLines, NextLine)
{
    iBuffer b(std::string_view("ab\r\ncd", 6));
    EXPECT_STREQ(b.NextLine(), "ab");
    EXPECT_STREQ(b.NextLine(), "cd");
    EXPECT_EQ(b.NextLine(), nullptr);

    iBuffer e(std::string_view("\r\n\nx\n", 5));
    EXPECT_STREQ(e.NextLine(), "");
    EXPECT_STREQ(e.NextLine(), "");
    EXPECT_STREQ(e.NextLine(), "x");
    EXPECT_EQ(e.NextLine(), nullptr);

    // A lone CR is a break of its own and never swallows the next byte.
    iBuffer lone(std::string_view("\rAB", 3));
    EXPECT_STREQ(lone.NextLine(), "");
    EXPECT_STREQ(lone.NextLine(), "AB");

    // A single LF gives nullptr although an LF with more data behind it gives an empty line, so a
    // loop that runs until nullptr can leave one byte behind.
    iBuffer single("\n");
    EXPECT_EQ(single.NextLine(), nullptr);

    std::string longLine(5000, 'q');
    iBuffer l((longLine + "\r\n").c_str());
    EXPECT_EQ(std::string(l.NextLine()), longLine);
}

TEST(IBufferLetters, UnicodeAndIsLetter)
{
    EXPECT_EQ(UnicodeToCp1250(0x0141), 0xA3);
    EXPECT_EQ(UnicodeToCp1250(0x20AC), 0xAC);
    EXPECT_EQ(UnicodeToCp1250(u'A'), 'A');
    EXPECT_TRUE(IsLetter(static_cast<char>(0xA3)));
    EXPECT_FALSE(IsLetter('1'));
    EXPECT_FALSE(IsLetter(static_cast<char>(0x80)));

    iBuffer w(u"Łódź\u2013");
    EXPECT_EQ(hex(bytes(w)), "A3 F3 64 9F "); // units from 0x2000 are skipped
    iBuffer a;
    a.AppendWide(u"ż\u2013");
    EXPECT_EQ(hex(bytes(a)), "BF 13 "); // AppendWide skips nothing
}

TEST(IBufferTime, TimestampsComeFromTheClock)
{
    // The timestamp calls take no clock argument, so this object has to exist before them; its set
    // time makes the results exact.
    korvel::test::VirtualClock clock;
    clock.setLocalBase({2009, 5, 17, 14, 3, 9, 42});
    iBuffer b;
    b.AppendTimestamp();
    EXPECT_EQ(bytes(b), "2009.05.17 14:03:09.042");
    iBuffer d;
    d.AppendDate();
    EXPECT_EQ(bytes(d), "2009.05.17");
    EXPECT_EQ(iBuffer::MsOfDay(), 14 * 3600000 + 3 * 60000 + 9 * 1000 + 42);
    // The start lies 1000 ms after now, which is read as the day before: -1000 plus one day of
    // 86400000 ms.
    EXPECT_EQ(iBuffer::MsSince(iBuffer::MsOfDay() + 1000), 86400000 - 1000);
}

TEST(IBufferFiles, LoadAndSave)
{
    // The process id keeps test runs at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("ibuf-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "a.bin").string();

    iBuffer missing;
    EXPECT_FALSE(missing.LoadFromFile(path.c_str()));
    std::ofstream(path, std::ios::binary).close();
    // An empty file is reported like a missing one, so false does not tell the two apart.
    EXPECT_FALSE(missing.LoadFromFile(path.c_str())); // empty file
    EXPECT_EQ(missing.Length(), 0);

    iBuffer out(std::string_view("x\0y\xff", 4));
    EXPECT_TRUE(out.SaveToFile(path.c_str())); // an absolute path is used as given
    iBuffer in;
    EXPECT_TRUE(in.LoadFromFile(path.c_str()));
    EXPECT_EQ(bytes(in), bytes(out));
    EXPECT_EQ(FileSize(path.c_str()), 4);
    EXPECT_EQ(FileSize(dir.string().c_str()), 0); // directories are not files

    // Missing parent folders make the save fail; they are not created.
    EXPECT_FALSE(out.SaveToFile((dir / "no/such/folder/x").string().c_str()));
    std::filesystem::remove_all(dir);
}

TEST(IBufferRobustness, ParsersOnArbitraryBytesStayInBounds)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string s(rng() % 64, '\0');
        // The bytes are drawn from 31 characters, an embedded zero and FF among them. The modulus
        // has to match the literal's length without its terminator.
        for (auto& c : s)
            c = "0123456789+-.,;/ eE#[x]\r\nAF\x1b\\\0\xff"[rng() % 31];
        iBuffer a(s), b(s), c(s), d(s), e(s), f(s);
        a.TakeInt();
        a.TakeIntAfter("#");
        b.TakeFloat();
        c.Unescape();
        d.FromHexText();
        e.TakeHex();
        while (f.NextLine() != nullptr) {
        }
        ASSERT_LE(f.Length(), 1); // a lone LF is no line and stays
        ASSERT_LE(a.Length(), static_cast<int>(s.size()));
        ASSERT_EQ(a.Data()[a.Length()], 0);
    }
}

} // namespace
