/*
 * Pins down the random source: equal seeds replay equal sequences, integer ranges leave out their
 * upper bound, and float ranges may reach both ends. Seeds are fixed, so even the statistical
 * checks give the same result on each run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "engine/core/random.hpp"

namespace qz {
namespace {

TEST(Random, SameSeedSameSequence) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const int x = a.range(0, 1000);
        EXPECT_EQ(x, b.range(0, 1000));
        differs |= x != c.range(0, 1000);
    }
    EXPECT_TRUE(differs);
}

TEST(Random, ReseedRestarts) {
    Random r(7);
    std::vector<float> first;
    for (int i = 0; i < 10; ++i) first.push_back(r.value());
    r.seed(7);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(r.value(), first[i]);
}

TEST(Random, FixedSequenceForSeed) {
    // Pinned values: a change here would change every seeded script run.
    // Raw words of xoshiro256** seeded through splitmix64, from a separate
    // reference implementation.
    Random raw(1);
    EXPECT_EQ(raw.next_u64(), 0xb3f2af6d0fc710c5ULL);
    EXPECT_EQ(raw.next_u64(), 0x853b559647364ceaULL);
    EXPECT_EQ(raw.next_u64(), 0x92f89756082a4514ULL);
    // A fresh generator, since raw has already used up three words. The first three values below
    // are the words above modulo 10: 7, 2, 0.
    Random r(1);
    const std::array<int, 8> expected = {7, 2, 0, 3, 1, 2, 6, 9};
    for (int v : expected) EXPECT_EQ(r.range(0, 10), v);
}

TEST(Random, IntegerBounds) {
    Random r(3);
    std::array<int, 10> counts{};
    for (int i = 0; i < 10000; ++i) {
        const int v = r.range(0, 10);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10);
        ++counts[static_cast<size_t>(v)];
    }
    // Each value is expected 1000 times with a standard deviation of about 30, so 800 leaves a
    // wide margin.
    for (int c : counts) EXPECT_GT(c, 800);  // every value turns up, roughly evenly
    EXPECT_EQ(r.range(5, 5), 5);
    EXPECT_EQ(r.range(5, 2), 5);
    EXPECT_EQ(r.range(-3, -2), -3);
    for (int i = 0; i < 100; ++i) {
        // The width of this range, 2^32 - 1, does not fit in an int.
        const int v = r.range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        EXPECT_LT(v, std::numeric_limits<int>::max());
    }
}

TEST(Random, FloatBoundsIncluded) {
    Random r(5);
    float lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        const float v = r.range(0.5f, 3.0f);
        ASSERT_GE(v, 0.5f);
        ASSERT_LE(v, 3.0f);
        const float u = r.value();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
        lo = std::min(lo, u);
        hi = std::max(hi, u);
    }
    // About 20 of the 20000 draws should fall within 0.001 of each end.
    EXPECT_LT(lo, 0.001f);
    EXPECT_GT(hi, 0.999f);
    EXPECT_EQ(r.range(2.0f, 2.0f), 2.0f);
    // Reversed float bounds still give a value between them, whereas reversed integer bounds
    // return the first argument.
    const float rev = r.range(3.0f, 1.0f);
    EXPECT_GE(rev, 1.0f);
    EXPECT_LE(rev, 3.0f);
}

TEST(Random, SharedSourceIsOne) {
    EXPECT_EQ(&shared_random(), &shared_random());
    shared_random().seed(9);
    Random local(9);
    EXPECT_EQ(shared_random().range(0, 100), local.range(0, 100));
}

}  // namespace
}  // namespace qz
