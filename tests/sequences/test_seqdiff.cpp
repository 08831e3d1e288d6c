// The compiler against the plain reference on many generated sources: the
// fast paths (sweeps, whole-word copies, line counting) must not change a
// byte or a message.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SeqReference.h"
#include "VirtualClock.h"
#include "sequences/Seqcompileclass.h"

namespace {

// Pieces that steer the lexer into every branch, glued at random.
const char* const kPieces[] = {
    "seq",
    "seq =",
    "seq=",
    "SEQ=",
    "sEq =",
    "s",
    "x",
    "=",
    " ",
    "  ",
    "\t",
    "\n",
    "'",
    "\\",
    "<",
    ">",
    "\\<end>",
    "\\<END>",
    "\\<check_start>",
    "\\<check_insert>",
    "\\<comment>",
    "\\<c>",
    "\\<end_comment>",
    "\\<e>",
    "\\<esc>",
    "\\<y>",
    "\\<lY>",
    "\\<M>",
    "\\<d>",
    "\\<h>",
    "\\<min>",
    "\\<cr>",
    "\\<lf>",
    "\\<ff>",
    "\\<spc>",
    "\\<123>",
    "\\<300>",
    "\\<0x41>",
    "\\<abc>",
    "\\<",
    "\\E",
    "\\f",
    "\\n",
    "\\r",
    "\\x1B",
    "\\x7",
    "\\xZ",
    "\\x",
    "\\\\",
    "\\;",
    "\\q",
    "'AB'",
    "'Łódź'",
    "'a\\b'",
    "''",
    "AB",
    "0#s",
    "ą",
    "€",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "tekst opisu sekwencji ",
    "\\<check_start>0123456789abcdef0123\\<check_insert>",
    "'literał, który ciągnie się dłużej niż szesnaście znaków'",
    "\\<comment> komentarz z \\E i 'x' oraz s seq = \\<end_comment>",
};

// Builds a source from 0 to 39 random pieces. The "\n" piece opens a new line and the others are
// glued to the current one, so keywords, quotes and markers also meet in broken combinations. The
// index depends on the number of pieces: adding one to the table changes the sources generated
// from the same seed.
std::vector<std::string> randomSource(std::mt19937& rng)
{
    // Starting with one line keeps back() valid; zero pieces give a source of a single empty line.
    std::vector<std::string> lines(1);
    const int pieces = static_cast<int>(rng() % 40);
    for (int i = 0; i < pieces; ++i) {
        const std::string piece = kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
        if (piece == "\n")
            lines.emplace_back();
        else
            lines.back() += piece;
    }
    return lines;
}

// The same compiler object handles the 20000 sources one after another, so state left over from an
// earlier source would also show up as a difference. The fixed seed repeats the same sources in
// each run, which makes a failure reproducible.
TEST(SeqDifferential, MatchesTheReference)
{
    korvel::test::VirtualClock clock;
    std::mt19937 rng(20091705);
    SeqCompileClass compiler;
    korvel::test::SeqReference reference;
    for (int i = 0; i < 20000; ++i) {
        const std::vector<std::string> source = randomSource(rng);
        std::vector<std::string> messages;
        const bool ok = compiler.Compile(source, &messages);
        const bool expected = reference.Compile(source);
        // The source goes into the failure message with a visible backslash and n for each line
        // end, so a mismatch can be rebuilt by hand. The ASSERT checks stop at the first
        // difference.
        std::string text;
        for (const std::string& l : source)
            text += l + "\\n";
        ASSERT_EQ(compiler.Output.ToString(), reference.output) << text;
        ASSERT_EQ(messages, reference.messages) << text;
        ASSERT_EQ(ok, expected) << text;
    }
}

} // namespace
