// Spares set up ahead of need: as many as asked for, handed out without a set-up on the taking
// thread, dropped when the settings change.
#include "lame_enc/spare_encoder.h"

#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{

using lame_enc::CSpareEncoder;

// A stand-in for LAME's encoder: where it was set up and for which bit rate.
struct FakeEncoder
{
    std::thread::id madeOn;
    uint32_t bitRate = 0;
};

std::atomic<int> g_setUps{0};
std::atomic<int> g_closed{0};

lame_global_struct* FakeSetUp(const BE_CONFIG& config, BE_ERR* error)
{
    auto* encoder = new FakeEncoder{std::this_thread::get_id(), config.LHV1.dwBitrate};
    *error = BE_ERR_SUCCESSFUL;
    ++g_setUps; // last, so that a counted set-up is one the spare thread is about to hand over
    return reinterpret_cast<lame_global_struct*>(encoder);
}

void Close(lame_global_struct* encoder)
{
    ++g_closed;
    delete reinterpret_cast<FakeEncoder*>(encoder);
}

BE_CONFIG Config(uint32_t bitRate)
{
    BE_CONFIG config;
    std::memset(&config, 0, sizeof config);
    config.dwConfig = BE_CONFIG_LAME;
    config.LHV1.dwBitrate = bitRate;
    return config;
}

class SpareEncoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_setUps = 0;
        g_closed = 0;
    }

    // Takes one and tells whether it was a spare (set up on another thread).
    bool TakeSpare(CSpareEncoder& spares, uint32_t bitRate)
    {
        BE_ERR error = BE_ERR_INVALID_FORMAT;
        lame_global_struct* taken = spares.Take(Config(bitRate), &error);
        EXPECT_EQ(error, BE_ERR_SUCCESSFUL);
        auto* encoder = reinterpret_cast<FakeEncoder*>(taken);
        EXPECT_EQ(encoder->bitRate, bitRate);
        const bool spare = encoder->madeOn != std::this_thread::get_id();
        Close(taken);
        return spare;
    }
};

TEST_F(SpareEncoderTest, KeepsAsManySparesAsAskedForAndHandsThemOutReady)
{
    CSpareEncoder spares(FakeSetUp, Close);
    spares.Prepare(Config(128), 3);
    ASSERT_TRUE(testing_support::WaitUntil([] { return g_setUps == 3; }, 10000));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(TakeSpare(spares, 128)) << i;
    // Only three were asked for: the fourth is set up where it is taken.
    EXPECT_FALSE(TakeSpare(spares, 128));
    EXPECT_EQ(g_setUps, 4);
}

TEST_F(SpareEncoderTest, NewSettingsDropTheSparesOfTheOldOnes)
{
    CSpareEncoder spares(FakeSetUp, Close);
    spares.Prepare(Config(128), 2);
    ASSERT_TRUE(testing_support::WaitUntil([] { return g_setUps == 2; }, 10000));
    spares.Prepare(Config(192), 1);
    EXPECT_EQ(g_closed, 2);
    ASSERT_TRUE(testing_support::WaitUntil([] { return g_setUps == 3; }, 10000));
    EXPECT_FALSE(TakeSpare(spares, 128));
    EXPECT_TRUE(TakeSpare(spares, 192));
}

TEST_F(SpareEncoderTest, KeepsNoMoreThanItsBoundAndClosesWhatIsLeftWhenItEnds)
{
    {
        CSpareEncoder spares(FakeSetUp, Close);
        spares.Prepare(Config(128), 1000);
        ASSERT_TRUE(testing_support::WaitUntil(
            [] { return g_setUps == static_cast<int>(CSpareEncoder::kMaxSpares); }, 10000));
        // Asked again with fewer: the ones there stay.
        spares.Prepare(Config(128), 1);
        EXPECT_TRUE(TakeSpare(spares, 128));
    }
    EXPECT_EQ(g_setUps, static_cast<int>(CSpareEncoder::kMaxSpares));
    EXPECT_EQ(g_closed, g_setUps); // the one taken, and every unused spare
}

} // namespace
