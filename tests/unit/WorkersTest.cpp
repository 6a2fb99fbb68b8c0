// The threads of core/Workers: InOrder takes pieces in their order however they are done,
// stops where take says and wakes every waiter when it stops or fails; runBeside runs its two
// parts at once, passes their exceptions on, and runs neither where no thread can be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/Workers.h"
#include "support/RefusedThreads.h"

namespace {

// Pieces 0 to count - 1: what the tests' take has seen, in order, once they are taken.
std::vector<std::uint64_t> firstPieces(std::uint64_t count) {
    std::vector<std::uint64_t> pieces;
    for (std::uint64_t k = 0; k < count; ++k) pieces.push_back(k);
    return pieces;
}

// How many pieces from 0 on are among those done: what must have been taken after them.
std::uint64_t runFromZero(const std::vector<std::uint64_t>& done) {
    std::uint64_t run = 0;
    while (std::find(done.begin(), done.end(), run) != done.end()) ++run;
    return run;
}

struct DoneOrder {
    const char* name;
    std::vector<std::uint64_t> order;
};

const DoneOrder kDoneOrders[] = {
    {"InOrder", {0, 1, 2, 3, 4}},
    {"Reversed", {4, 3, 2, 1, 0}},
    {"ZeroLast", {1, 2, 3, 4, 0}},
    {"Shuffled", {2, 0, 4, 1, 3}},
    {"GapsFilledLate", {1, 3, 0, 5, 2, 4}},
    {"DoneTwice", {1, 1, 0, 0, 2}},   // a repeat of a piece taken already changes nothing
};

TEST(InOrder, TakesPiecesDoneOutOfOrderInTheirOrder) {
    for (const DoneOrder& c : kDoneOrders) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> takenPieces;   // as take saw them
        InOrder inOrder([&](std::uint64_t piece) {
            takenPieces.push_back(piece);
            return true;
        });
        std::vector<std::uint64_t> done;
        for (const std::uint64_t piece : c.order) {
            inOrder.done(piece);
            done.push_back(piece);
            const std::uint64_t run = runFromZero(done);
            EXPECT_EQ(takenPieces, firstPieces(run)) << "after piece " << piece;
            EXPECT_EQ(inOrder.takenCount(), run);
            EXPECT_FALSE(inOrder.decided(run));
            if (run > 0) {
                EXPECT_TRUE(inOrder.taken(run - 1));
            }
        }
        EXPECT_FALSE(inOrder.stopped());
    }
}

TEST(InOrder, TakesPiecesOneAtATimeInOrderFromManyThreads) {
    // Eight threads do 2000 pieces, each its share in a shuffled order; take runs under the
    // lock, so no two takes overlap and takenPieces needs no lock of its own.
    constexpr std::uint64_t kPieces = 2000;
    constexpr int kThreads = 8;
    std::vector<std::uint64_t> takenPieces;   // as take saw them
    std::atomic<int> inTake{0};
    bool overlapped = false;
    InOrder inOrder([&](std::uint64_t piece) {
        if (inTake.fetch_add(1) != 0) overlapped = true;
        takenPieces.push_back(piece);
        inTake.fetch_sub(1);
        return true;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::uint64_t> mine;
            for (std::uint64_t k = static_cast<std::uint64_t>(t); k < kPieces; k += kThreads) mine.push_back(k);
            std::shuffle(mine.begin(), mine.end(), std::mt19937_64(static_cast<std::uint64_t>(t) + 1));
            for (const std::uint64_t piece : mine) inOrder.done(piece);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(takenPieces, firstPieces(kPieces));
    EXPECT_EQ(inOrder.takenCount(), kPieces);
}

TEST(InOrder, StopsWhereTakeRefusesAndWakesEveryWaiter) {
    // take refuses piece 3: pieces 3 and on are never taken, whether they were done before the
    // stop (5) or after it (4, 6), and a worker waiting for one of them wakes to hear so.
    std::vector<std::uint64_t> takenPieces;   // as take saw them
    InOrder inOrder([&](std::uint64_t piece) {
        takenPieces.push_back(piece);
        return piece != 3;
    });
    std::condition_variable ownChange;   // a caller's own condition, woken by the stop too
    inOrder.alsoWake(ownChange);
    bool waiterSaw = true;
    std::thread waiter([&] { waiterSaw = inOrder.taken(6); });
    bool ownWaiterWoke = false;
    std::thread ownWaiter([&] {
        std::unique_lock<std::mutex> hold = inOrder.hold();
        ownChange.wait(hold, [&] { return inOrder.stopped(hold); });
        ownWaiterWoke = true;
    });
    for (const std::uint64_t piece : {5u, 1u, 0u, 3u, 2u, 4u, 6u}) inOrder.done(piece);
    waiter.join();
    ownWaiter.join();
    EXPECT_FALSE(waiterSaw);
    EXPECT_TRUE(ownWaiterWoke);
    EXPECT_EQ(takenPieces, (std::vector<std::uint64_t>{0, 1, 2, 3}));   // 3 asked about once, refused
    EXPECT_EQ(inOrder.takenCount(), 3u);
    EXPECT_TRUE(inOrder.stopped());
    EXPECT_TRUE(inOrder.taken(2));
    for (const std::uint64_t piece : {3u, 4u, 100u}) {
        EXPECT_TRUE(inOrder.decided(piece));
        EXPECT_FALSE(inOrder.taken(piece));
    }
}

TEST(InOrder, FailWakesEveryWaiterAndEndsTaking) {
    std::vector<std::uint64_t> takenPieces;   // as take saw them
    InOrder inOrder([&](std::uint64_t piece) {
        takenPieces.push_back(piece);
        return true;
    });
    std::condition_variable ownChange;
    inOrder.alsoWake(ownChange);
    inOrder.done(0);
    std::vector<std::thread> waiters;
    std::atomic<int> sawTaken{0};
    for (const std::uint64_t piece : {1u, 2u, 7u})
        waiters.emplace_back([&, piece] { sawTaken += inOrder.taken(piece); });
    bool ownWaiterWoke = false;
    waiters.emplace_back([&] {
        std::unique_lock<std::mutex> hold = inOrder.hold();
        ownChange.wait(hold, [&] { return inOrder.stopped(hold); });
        ownWaiterWoke = true;
    });
    inOrder.fail();
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(sawTaken, 0);
    EXPECT_TRUE(ownWaiterWoke);
    inOrder.done(1);   // a worker that finishes after the failure: nothing more is taken
    EXPECT_EQ(takenPieces, (std::vector<std::uint64_t>{0}));
    EXPECT_TRUE(inOrder.taken(0));
    EXPECT_FALSE(inOrder.taken(1));
}

TEST(InOrder, ExceptionFromTakeFailsTheSequenceAndReachesTheWorker) {
    InOrder inOrder([](std::uint64_t piece) {
        if (piece == 1) throw std::runtime_error("no room");
        return true;
    });
    inOrder.done(1);   // waits for 0: take is not called yet
    EXPECT_THROW(inOrder.done(0), std::runtime_error);
    EXPECT_TRUE(inOrder.stopped());
    EXPECT_TRUE(inOrder.taken(0));
    EXPECT_FALSE(inOrder.taken(1));
    inOrder.done(2);
    EXPECT_EQ(inOrder.takenCount(), 1u);
}

// Waits, for at most ten seconds, until flag is set; false if it never was. The two parts of
// runBeside wait for each other this way: run one after the other, they would wait out the
// deadline instead of hanging the test.
bool waitFor(std::mutex& lock, std::condition_variable& changed, const bool& flag) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(10), [&] { return flag; });
}

TEST(WorkersRunBeside, RunsBothAtOnce) {
    std::mutex lock;
    std::condition_variable changed;
    bool mainStarted = false, besideSawMain = false, mainSawBeside = false;
    const bool ran = Workers(2).runBeside(
        [&] {
            {
                const std::lock_guard<std::mutex> hold(lock);
                mainStarted = true;
            }
            changed.notify_all();
            mainSawBeside = waitFor(lock, changed, besideSawMain);
        },
        [&] {
            const bool sawMain = waitFor(lock, changed, mainStarted);
            {
                const std::lock_guard<std::mutex> hold(lock);
                besideSawMain = sawMain;
            }
            changed.notify_all();
        });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(besideSawMain);
    EXPECT_TRUE(mainSawBeside);
}

TEST(WorkersRunBeside, PassesExceptionsOnMainsFirst) {
    struct Thrown {
        const char* name;
        bool mainThrows, besideThrows;
        const char* expected;   // what(), or nullptr for none
    };
    const Thrown cases[] = {
        {"Neither", false, false, nullptr},
        {"Main", true, false, "main"},
        {"Beside", false, true, "beside"},
        {"Both", true, true, "main"},
    };
    for (const Thrown& c : cases) {
        SCOPED_TRACE(c.name);
        bool besideEnded = false;
        try {
            Workers(3).runBeside([&] { if (c.mainThrows) throw std::runtime_error("main"); },
                                 [&] {
                                     besideEnded = true;
                                     if (c.besideThrows) throw std::runtime_error("beside");
                                 });
            EXPECT_EQ(c.expected, nullptr);
        } catch (const std::runtime_error& error) {
            ASSERT_NE(c.expected, nullptr);
            EXPECT_STREQ(error.what(), c.expected);
        }
        EXPECT_TRUE(besideEnded);   // joined before anything passes on
    }
}

TEST(WorkersRunBeside, RunsNeitherWithoutAThreadToSpare) {
    bool ran = false;
    EXPECT_FALSE(Workers(1).runBeside([&] { ran = true; }, [&] { ran = true; }));
    EXPECT_FALSE(ran);
    const RefusedThreads refused;
    if (!refused.refusing()) GTEST_SKIP() << "this system starts threads with any stack size";
    EXPECT_FALSE(Workers(4).runBeside([&] { ran = true; }, [&] { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(WorkersRun, DoesEveryShareOnTheCallerWhereThreadsAreRefused) {
    const RefusedThreads refused;
    if (!refused.refusing()) GTEST_SKIP() << "this system starts threads with any stack size";
    std::vector<int> ran;
    Workers(4).run([&](int k) { ran.push_back(k); });
    EXPECT_EQ(ran, std::vector<int>{0});
    std::vector<std::uint64_t> items(100, 0);
    Workers(4).forBands(items.size(), 10, [&](std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t k = begin; k < end; ++k) ++items[k];
    });
    EXPECT_EQ(std::count(items.begin(), items.end(), 1u), 100);
}

}  // namespace
