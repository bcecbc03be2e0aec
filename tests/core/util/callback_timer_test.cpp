/*
 * Checks that callbacks forward arguments and results to a bound member function, also through
 * their base classes, and that GameTimer compares its expiry with the game time in gGT.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/tracker/game_tracker.h"
#include "core/util/callback.h"
#include "core/util/game_timer.h"

using namespace qel;

namespace {

struct Counter {
    int32_t total = 0;
    int32_t Add(int32_t n) { return total += n; }
    bool Both(int32_t a, bool b) { return b && a == total; }
    void Reset() { total = 0; }
};

// Sets the global game time for one scope and puts the old value back on leaving, also when a
// failed assertion returns early.
struct GameTimeAt {
    explicit GameTimeAt(uint32_t ms) : saved(gGT.gameTimeMs) { gGT.gameTimeMs = ms; }
    ~GameTimeAt() { gGT.gameTimeMs = saved; }
    uint32_t saved;
};

}  // namespace

TEST(Callback, CallReturnsWhatTheMemberReturns) {
    Counter counter;
    Callback1P<Counter, int32_t, int32_t> add(&counter, &Counter::Add);
    // Called through the base, as code that does not know the object's class would do.
    CallbackBase1P<int32_t, int32_t>& base = add;
    EXPECT_EQ(base.Call(5), 5);
    EXPECT_EQ(base.Call(3), 8);
    Callback2P<Counter, bool, int32_t, bool> both(&counter, &Counter::Both);
    CallbackBase2P<bool, int32_t, bool>& twoArgs = both;
    EXPECT_TRUE(twoArgs.Call(8, true));
    EXPECT_FALSE(both.Call(8, false));
    Callback0P<Counter, void> reset(&counter, &Counter::Reset);
    static_cast<CallbackBase0P<void>&>(reset).Call();
    EXPECT_EQ(counter.total, 0);
}

TEST(GameTimer, ExpiresAtStartPlusDurationAndNeverWhenStopped) {
    BarkTimer timer;
    {
        GameTimeAt now(1000);
        timer.Start(500);
    }
    struct Case {
        uint32_t now;
        // The expiry is 1000 + 500 = 1500, and reaching it exactly already counts as expired.
        bool expired;
    } cases[] = {{1499, false}, {1500, true}, {1501, true}, {0, false}};
    for (const Case& c : cases) {
        GameTimeAt now(c.now);
        EXPECT_EQ(timer.IsExpired(), c.expired) << c.now;
    }
    timer.Stop();
    EXPECT_EQ(timer.expiry, -1);
    // The stopped value -1 reads as 0xFFFFFFFF unsigned, so even 0xFFFFFFFE is still below it.
    for (uint32_t t : {0u, 1500u, 0xFFFFFFFEu}) {
        GameTimeAt now(t);
        EXPECT_FALSE(timer.IsExpired()) << t;
    }
    GameTimeAt now(777);
    timer.Start(0);
    EXPECT_TRUE(timer.IsExpired());
}

TEST(GameTimer, StartWrapsAroundThe32BitClock) {
    GameTimer timer;
    {
        GameTimeAt now(0xFFFFFF00u);
        timer.Start(0x200);
        EXPECT_EQ(static_cast<uint32_t>(timer.expiry), 0x100u);
        // Read unsigned, the wrapped expiry already lies behind the clock.
        EXPECT_TRUE(timer.IsExpired());
    }
    // 0x80 lies before the wrapped expiry 0x100, so the timer is pending again.
    GameTimeAt later(0x80u);
    EXPECT_FALSE(timer.IsExpired());
}
