/*
 * Checks tones, silence, notes and keyboard repeat settings without real waiting. The fixture puts
 * the platform clock under manual control and adds a poller that moves it, so the wait inside beep
 * passes in test time as long as that wait polls. Tones are kept in a log, which the tests count
 * and measure.
 */
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/poll.h"
#include "platform/speaker.h"
#include "ui/speaker.h"

#include <gtest/gtest.h>

namespace {

// Every poll moves the test clock 10 ms, so a wait on the clock ends without sleeping.
void tick(void*) {
    pc_clock_advance_ms(10);
}

class Speaker : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_clock_manual(1'000'000);
        ASSERT_EQ(pc_add_poller(tick, nullptr), 0);
        pc_speaker_clear();
    }
    void TearDown() override {
        // The clock and the poller outlive a single test, so both are put back for whatever runs
        // next.
        pc_remove_poller(tick, nullptr);
        pc_clock_system();
    }
};

} // namespace

TEST_F(Speaker, BeepSoundsForItsDurationOnTheMonotonicClock) {
    // 4434 comes back as 4435 because the divisor is a whole number: 1193182 / 4434 is cut to 269,
    // and 1193182 / 269 gives 4435.
    struct Case {
        int frequency, duration;
        unsigned heard; // Hz the divisor gives back
    } cases[] = {{440, 50, 440}, {1000, 1, 1000}, {4434, 3, 4435}, {20, 10, 20}};
    for (const Case& c : cases) {
        pc_speaker_clear();
        beep(c.frequency, c.duration);
        ASSERT_EQ(pc_speaker_tone_count(), 1) << c.frequency;
        const SpeakerTone& t = pc_speaker_tone(0);
        EXPECT_EQ(t.frequency, c.heard);
        // Durations count in units of 10 ms, so 50 must last from 500 to 540 ms.
        uint64_t length = t.end_ms - t.start_ms;
        EXPECT_GE(length, uint64_t(c.duration) * 10) << c.frequency;
        EXPECT_LE(length, uint64_t(c.duration) * 10 + 40) << c.frequency;
        EXPECT_FALSE(pc_speaker_sounding()) << "off afterwards";
    }
}

TEST_F(Speaker, SilenceWaitsAndLeavesTheSpeakerOff) {
    uint64_t before = pc_ticks_ms();
    beep(0, 50);
    uint64_t waited = pc_ticks_ms() - before;
    EXPECT_GE(waited, 500u) << "half a second";
    EXPECT_LE(waited, 550u);
    EXPECT_EQ(pc_speaker_tone_count(), 0);
    EXPECT_FALSE(pc_speaker_sounding());
}

TEST_F(Speaker, Notes) {
    struct Case {
        int note, hz;
    } cases[] = {{0, 440}, {1, 466}, {3, 523}, {12, 880}, {24, 1760}, {39, 4186}, {40, 4434}};
    for (const Case& c : cases) EXPECT_EQ(noteTable[c.note], c.hz) << c.note;
    play_note(12, 2);
    ASSERT_EQ(pc_speaker_tone_count(), 1);
    EXPECT_EQ(pc_speaker_tone(0).frequency, 880u);
    // Neither call may add a tone, so the count stays at the 1 left by note 12.
    play_note(41, 2); // past the table
    play_note(-1, 2);
    EXPECT_EQ(pc_speaker_tone_count(), 1);
}

TEST(Typematic, FastAndSlow) {
    typematic_fast();
    EXPECT_EQ(pc_typematic_delay(), 1);
    EXPECT_EQ(pc_typematic_rate(), 0);
    typematic_slow();
    EXPECT_EQ(pc_typematic_delay(), 3);
    EXPECT_EQ(pc_typematic_rate(), 31);
}
