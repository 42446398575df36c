/*
 * Checks number formatting through zero patterns, a general form and fixed decimals, and the
 * strict parsing of integers and floats. Parameterised tables hold the bulk of the pattern and
 * general cases, with separate tests for limits and rejected text. The argument's type matters
 * throughout: a float is shown to at most seven significant digits and a double to fifteen, while
 * integers stay exact. The last tests tie both directions together by comparing float_from_chars
 * with std::from_chars and by parsing formatted text again.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "engine/text/format.hpp"
#include "engine/text/numbers.hpp"

namespace qz {
namespace {

// The value is a double, so whole numbers such as 7 in the table take the double path;
// PatternInteger covers real integer arguments.
struct PatternCase {
    double value;
    const char* pattern;
    const char* expected;
};

class PatternDouble : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternDouble, Formats) {
    const auto& c = GetParam();
    EXPECT_EQ(format_pattern(c.value, c.pattern), c.expected) << c.value << " as \"" << c.pattern << '"';
}

// Each 0 is a digit place, and the places after the point set the decimals. The value is rounded
// first and then laid out from the right, so 59.6 under "0 0" becomes 60 and then "6 0". Spare
// integer places fill with zeros, and surplus digits gather at the first place, so 123 gives "12
// 3". Without a place before the point, a zero integer part is dropped but any other is printed:
// 0.5 gives ".50" and 182 gives "182.00".
INSTANTIATE_TEST_SUITE_P(Patterns, PatternDouble,
                         ::testing::Values(PatternCase{0.5, ".00", ".50"},    //
                                           PatternCase{0.0, ".00", ".00"},    //
                                           PatternCase{57.314, ".00", "57.31"},
                                           PatternCase{182, ".00", "182.00"},
                                           PatternCase{0.0, ".0", ".0"},      //
                                           PatternCase{0.5, ".0", ".5"},      //
                                           PatternCase{140, ".0", "140.0"},   //
                                           PatternCase{0.96, ".0", "1.0"},    // rounding carries into the integer
                                           PatternCase{7, "0 0", "0 7"},      //
                                           PatternCase{12, "0 0", "1 2"},     //
                                           PatternCase{123, "0 0", "12 3"},   //
                                           PatternCase{59.6, "0 0", "6 0"},   //
                                           PatternCase{0.25, ".0 0", ".2 5"}, //
                                           PatternCase{0.0, ".0 0", ".0 0"},  //
                                           PatternCase{1.25, ".0 0", "1.2 5"},
                                           PatternCase{5.4, "00", "05"},      //
                                           PatternCase{59, "00", "59"},       //
                                           PatternCase{0, "00", "00"},        //
                                           PatternCase{123, "00", "123"},     //
                                           PatternCase{1, "0.00", "1.00"},    //
                                           PatternCase{0.05, "0.00", "0.05"}, //
                                           PatternCase{182, "0.00", "182.00"},
                                           PatternCase{446.0 / 280.0, ".00", "1.59"},
                                           PatternCase{0.25, "0.0", "0.3"},   // halves away from zero
                                           PatternCase{-0.25, "0.0", "-0.3"}, //
                                           PatternCase{2.5, "0", "3"},        //
                                           PatternCase{-2.5, "0", "-3"},      //
                                           PatternCase{1.005, "0.00", "1.01"},  // decimal, not binary, halves
                                           PatternCase{-0.004, "0.00", "0.00"}, // rounds to zero: no sign
                                           PatternCase{-12.345, "0 0.0", "-1 2.3"},
                                           PatternCase{36.5, ".0℃", "36.5℃"},  // literals after digits
                                           PatternCase{3, "x0y", "x3y"},
                                           PatternCase{0.5, "0.00%", "0.50%"}));  // '%' is a plain character

// Each argument here must stay a float. Widened to double, it would bring its binary error along
// as if those digits were meant.
TEST(PatternFloat, TakesShortestDecimalBeforeRounding) {
    EXPECT_EQ(format_pattern(0.899f * 100.0f, ".00"), "89.90");
    EXPECT_EQ(format_pattern(0.5f * 100.0f, ".00"), "50.00");
    EXPECT_EQ(format_pattern(0.899f, ".000"), ".899");
    // 0.35f is just below 0.35 in binary; its decimal form rounds up.
    EXPECT_EQ(format_pattern(0.35f, "0.0"), "0.4");
    EXPECT_EQ(format_pattern(0.25f, ".0 0"), ".2 5");
    // The stored float is about 36.549999, which would round to 36.5; rounding its short decimal
    // form 36.55 gives 36.6.
    EXPECT_EQ(format_pattern(36.55f, ".0"), "36.6");
    EXPECT_EQ(format_pattern(-0.25f, "0.0"), "-0.3");
}

TEST(PatternInteger, IntegersAreExact) {
    EXPECT_EQ(format_pattern(7, "0 0"), "0 7");
    EXPECT_EQ(format_pattern(5, "00"), "05");
    // The minus sign takes no digit place, so both zeros are still filled.
    EXPECT_EQ(format_pattern(-5, "00"), "-05");
    // The magnitude of this value does not fit in a long long, so simply negating it would
    // overflow. Its 19 digits would not survive the double path either.
    EXPECT_EQ(format_pattern(std::numeric_limits<long long>::min(), "0"), "-9223372036854775808");
    EXPECT_EQ(format_pattern(0, ".0"), ".0");
}

TEST(PatternEdge, NonFiniteValues) {
    // Values that are not finite ignore the pattern and print as words, with a sign only for
    // negative infinity.
    EXPECT_EQ(format_pattern(std::numeric_limits<double>::quiet_NaN(), ".00"), "NaN");
    EXPECT_EQ(format_pattern(std::numeric_limits<float>::infinity(), ".00"), "Infinity");
    EXPECT_EQ(format_pattern(-std::numeric_limits<double>::infinity(), "0"), "-Infinity");
}

TEST(PatternEdge, LargeAndTinyValues) {
    // 1e20 is beyond even an unsigned 64-bit integer, so the integer part can't be produced
    // through one.
    EXPECT_EQ(format_pattern(1e20, "0"), "100000000000000000000");
    EXPECT_EQ(format_pattern(1e-20, "0.00"), "0.00");
    EXPECT_EQ(format_pattern(123456789.0f, "0"), "123456800");  // a float holds 7 digits
}

TEST(PatternEdge, HalvesAndExtremesOfFloats) {
    // The value is declared float so that the table picks the float path. 0.125f is an exact tie
    // that half-to-even would print as .12. 16777217 has no float of its own and is stored as
    // 16777216, whose seven digits give 16777220.
    struct Case {
        float value;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {2.5f, "0", "3"},  // halves go away from zero, never to even
        {-0.5f, "0", "-1"},
        {0.125f, ".00", ".13"},
        {0.045f, "0.00", "0.05"},  // 0.045f is below 0.045 in binary, its short form is not
        {1.005f, "0.00", "1.01"},
        {0.899f, "0.000000", "0.899000"},
        {3.4028235e38f, "0", "340282300000000000000000000000000000000"},
        {1.4e-45f, "0.00", "0.00"},
        {16777217.0f, "0", "16777220"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_pattern(c.value, c.pattern), c.expected) << c.value << " as " << c.pattern;
    }
    // The short form 3.4028235 has eight digits, one too many. The seven shown come from the exact
    // value 3.40282346...; rounding the short form again would end in 4.
    EXPECT_EQ(format_general(3.4028235e38f), "3.402823E+38");
    EXPECT_EQ(format_general(1.4e-45f), "1E-45");  // the shortest form of the smallest float
    EXPECT_EQ(format_general(0.899f), "0.899");
    EXPECT_EQ(format_general(1e16), "1E+16");
    EXPECT_EQ(format_general(5e-324), "5E-324");
    // Only fifteen digits of a double count, so ...345678 becomes ...346 and zeros fill the
    // remaining places.
    EXPECT_EQ(format_pattern(123456789012345678.0, "0"), "123456789012346000");
}

struct GeneralCase {
    float value;
    const char* expected;
};

class GeneralFloat : public ::testing::TestWithParam<GeneralCase> {};

TEST_P(GeneralFloat, Formats) { EXPECT_EQ(format_general(GetParam().value), GetParam().expected); }

// These rows mark where the exponent form starts: 1234567 is plain but the eight-digit 12345678 is
// not, and 0.0001 is plain but 1e-5 is not. The exponent has at least two digits, and negative
// zero loses its sign.
INSTANTIATE_TEST_SUITE_P(General, GeneralFloat,
                         ::testing::Values(GeneralCase{0.333f * 100.0f, "33.3"}, GeneralCase{0.57f * 100.0f, "57"},
                                           GeneralCase{-15.0f, "-15"}, GeneralCase{0.0f, "0"},
                                           GeneralCase{-0.0f, "0"}, GeneralCase{0.5f, "0.5"},
                                           GeneralCase{182.0f, "182"}, GeneralCase{175.5f, "175.5"},
                                           GeneralCase{0.1f, "0.1"}, GeneralCase{1.0f / 3.0f, "0.3333333"},
                                           GeneralCase{1234567.0f, "1234567"}, GeneralCase{0.0001f, "0.0001"},
                                           GeneralCase{1e-5f, "1E-05"}, GeneralCase{12345678.0f, "1.234568E+07"},
                                           GeneralCase{-2.5e-7f, "-2.5E-07"}));

TEST(GeneralDouble, UpToFifteenDigits) {
    // The sum is really 0.30000000000000004; cutting to fifteen digits removes the error.
    EXPECT_EQ(format_general(0.1 + 0.2), "0.3");
    EXPECT_EQ(format_general(1.0 / 3.0), "0.333333333333333");
    EXPECT_EQ(format_general(123456789012.0), "123456789012");
    EXPECT_EQ(format_general(-15.0), "-15");
    // 1e15 has sixteen digits, one more than a double may show, so it switches to the exponent
    // form.
    EXPECT_EQ(format_general(1e15), "1E+15");
    EXPECT_EQ(format_general(42), "42");
}

// The decimals are kept even when zero, and a negative count acts as 0. Rounding can carry into
// the integer part, as 359.96 to 360.0, and a result of zero drops its minus sign.
TEST(Fixed, OneDecimal) {
    EXPECT_EQ(format_fixed(-15.0, 1), "-15.0");
    EXPECT_EQ(format_fixed(-15, 1), "-15.0");
    EXPECT_EQ(format_fixed(0.25, 1), "0.3");
    EXPECT_EQ(format_fixed(-0.25, 1), "-0.3");
    EXPECT_EQ(format_fixed(-0.04, 1), "0.0");
    EXPECT_EQ(format_fixed(359.96, 1), "360.0");
    EXPECT_EQ(format_fixed(12.345f, 2), "12.35");
    EXPECT_EQ(format_fixed(7.6, 0), "8");
    EXPECT_EQ(format_fixed(7.6, -3), "8");
    EXPECT_EQ(format_fixed(0.000123, 4), "0.0001");
}

TEST(Int, PlainDigits) {
    EXPECT_EQ(format_int(0), "0");
    EXPECT_EQ(format_int(9999), "9999");
    EXPECT_EQ(format_int(-1234567), "-1234567");
}

TEST(ParseInt, AcceptsStrictIntegers) {
    EXPECT_EQ(parse_int("42"), 42);
    // Leading zeros don't mean octal, and as the last case shows they don't count toward overflow
    // however many there are.
    EXPECT_EQ(parse_int("0050"), 50);
    EXPECT_EQ(parse_int("  -7\t"), -7);
    EXPECT_EQ(parse_int("+15"), 15);
    EXPECT_EQ(parse_int("2147483647"), 2147483647);
    EXPECT_EQ(parse_int("-2147483648"), std::numeric_limits<int>::min());
    EXPECT_EQ(parse_int("000000000000000000001"), 1);
}

TEST(ParseInt, RejectsEverythingElse) {
    // 2147483648 and -2147483649 are the first values outside int at either end; they are refused,
    // neither wrapped nor clamped.
    for (const char* bad : {"", "   ", "-", "+", "12a", "a12", "1 2", "1.0", "1e3", "2147483648", "-2147483649",
                            "99999999999999999999", "--1", "0x10", "１２"}) {
        // The quotes make a blank input visible in the failure message.
        EXPECT_EQ(parse_int(bad), std::nullopt) << '"' << bad << '"';
    }
}

TEST(ParseFloat, AcceptsDecimalText) {
    EXPECT_EQ(parse_float("182"), 182.0f);
    EXPECT_EQ(parse_float(" 175.5 "), 175.5f);
    EXPECT_EQ(parse_float("-0.25"), -0.25f);
    EXPECT_EQ(parse_float("+.5"), 0.5f);
    EXPECT_EQ(parse_float("5."), 5.0f);
    EXPECT_EQ(parse_float("1e3"), 1000.0f);
    EXPECT_EQ(parse_float("2.5E-1"), 0.25f);
    EXPECT_EQ(parse_float("0050"), 50.0f);
    EXPECT_EQ(parse_float("1e-60"), 0.0f);  // too small is zero, not an error
    EXPECT_EQ(parse_float("0.899"), 0.899f);
}

TEST(ParseFloat, RejectsEverythingElse) {
    // Overflow is refused here, while a value too small for a float is accepted as zero. The words
    // for infinity and NaN are refused too, although float_from_chars below reads them as
    // std::from_chars does.
    for (const char* bad : {"", " ", ".", "-", "e5", "1e", "1e+", "1.2.3", "1,5", "abc", "12cm", "inf", "nan",
                            "infinity", "0x1p3", "1e39", "-1e50", "1 000"}) {
        EXPECT_EQ(parse_float(bad), std::nullopt) << '"' << bad << '"';
    }
}

TEST(ParseFloat, ReadsAsTheStandardLibraryDoes) {
    // the faces parse through one library; here it must agree with the native standard library
    for (const char* text : {"0.899", "1e38", "3.4028235e38", "3.4028236e38", "1e39", "-1e39", "1e-45",
                             "1e-46", "0e-999", "0.0000", "1.17549435e-38", "123456789", "16777217",
                             "2.5e-1", ".5", "5.", "inf", "-nan", "1e", "12x", "-", "0x10"}) {
        std::string_view s(text);
        // Both start from the same marker value, so a failed parse that still wrote to its output
        // shows up as something other than 7.
        float a = 7.0f, b = 7.0f;
        auto ra = float_from_chars(s.data(), s.data() + s.size(), a);
        auto rb = std::from_chars(s.data(), s.data() + s.size(), b);
        EXPECT_EQ(ra.ec, rb.ec) << text;
        // The end pointer counts as well: "12x" succeeds and must stop at the x.
        EXPECT_EQ(ra.ptr, rb.ptr) << text;
        // NaN never equals itself, so for it only the error code and end pointer are compared.
        if (ra.ec == std::errc() && !std::isnan(a)) {
            EXPECT_EQ(a, b) << text;
        }
        if (ra.ec != std::errc()) {
            EXPECT_EQ(a, 7.0f) << text;  // left as it was
        }
        // The same texts again as double, whose wider range takes 1e39 and 1e-46 as ordinary
        // values.
        double da = 7.0, db = 7.0;
        auto rda = float_from_chars(s.data(), s.data() + s.size(), da);
        auto rdb = std::from_chars(s.data(), s.data() + s.size(), db);
        EXPECT_EQ(rda.ec, rdb.ec) << text;
        if (rda.ec == std::errc() && !std::isnan(da)) {
            EXPECT_EQ(da, db) << text;
        }
    }
}

TEST(ParseFormat, RoundTripOfStoredValues) {
    // The settings form shows ".00" and parses it back; both must agree.
    for (float v : {182.0f, 0.5f, 65.25f, 0.0f, 175.55f}) {
        // The comparison is on text because two decimals need not restore the same float. It also
        // needs the parser to take forms without a leading digit, such as ".50".
        const auto text = format_pattern(v, ".00");
        const auto back = parse_float(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(format_pattern(*back, ".00"), text);
    }
}

}  // namespace
}  // namespace qz
