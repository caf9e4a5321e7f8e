/*
 * Checks QtUiBridge, which runs work handed over by worker threads on the UI thread. CallBlocking
 * waits for the work's result, while Post queues work without waiting. Once the bridge is closed
 * or destroyed, or its window is destroyed, waiting callers get the stop answer they passed in and
 * queued work never runs. Workers run through std::async or std::thread, while the main thread
 * acts as UI thread and turns the event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/qt/QtUiBridge.h"
#include "platform/qt/QtTestPump.h"

namespace kelvara::platform {
namespace {

// An answer that none of the test's work ever returns, so getting it back can only mean the bridge
// stopped.
constexpr int kStop = -77;

using qttest::PumpUntil;
using qttest::PumpUntilReady;

TEST(QtUiBridge, WorkerCallRunsOnTheUiThreadAndReturnsItsAnswer) {
    QtUiBridge bridge;
    QThread* uiThread = QThread::currentThread();
    std::atomic<bool> ranOnUi{false};
    auto answer = std::async(std::launch::async, [&] {
        return bridge.CallBlocking([&] {
            ranOnUi = QThread::currentThread() == uiThread;
            return 42;
        }, kStop);
    });
    ASSERT_TRUE(PumpUntilReady(answer));
    EXPECT_EQ(answer.get(), 42);
    EXPECT_TRUE(ranOnUi);
}

// No worker is involved: on the UI thread the work runs at once, without a loop turn.
TEST(QtUiBridge, CallFromTheUiThreadRunsAtOnce) {
    QtUiBridge bridge;
    EXPECT_EQ(bridge.CallBlocking([] { return 7; }, kStop), 7);
}

// A worker already waiting when the bridge ends gets the stop answer, and
// its queued work never runs late: the window is destroyed, or the bridge
// is closed.
TEST(QtUiBridge, WorkerWaitingWhenTheBridgeEndsGetsTheStopAnswer) {
    const struct {
        const char* what;
        std::function<void(std::unique_ptr<QObject>& window, QtUiBridge& bridge)> end;
    } cases[] = {
        {"window destroyed", [](std::unique_ptr<QObject>& window, QtUiBridge&) { window.reset(); }},
        {"bridge closed", [](std::unique_ptr<QObject>&, QtUiBridge& bridge) { bridge.Close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = std::make_unique<QObject>();
        QtUiBridge bridge(window.get());
        std::atomic<bool> ran{false};
        std::atomic<bool> started{false};
        auto answer = std::async(std::launch::async, [&] {
            started = true;
            return bridge.CallBlocking([&] { ran = true; return 1; }, kStop);
        });
        // The work is queued but the loop never turns before the end.
        while (!started) std::this_thread::yield();
        // The pause lets the worker queue its work and start waiting. The loop is not turned, so
        // the work cannot have run yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        c.end(window, bridge);
        EXPECT_EQ(answer.get(), kStop);
        // Turning the loop after the end delivers anything still queued; ran stays false only if
        // the queued work was dropped.
        QCoreApplication::processEvents();
        EXPECT_FALSE(ran);
    }
}

TEST(QtUiBridge, ClosedBridgeAnswersAtOnceAndRunsNothing) {
    QtUiBridge bridge;
    bridge.Close();
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        EXPECT_EQ(bridge.CallBlocking([&] { ran = true; return 1; }, kStop), kStop);
        // A Post on a closed bridge is dropped as well, so ran stays false after the loop turns
        // below.
        bridge.Post([&] { ran = true; });
    });
    worker.join();
    // Closing also overrides the UI-thread shortcut, so the work is not run even here.
    EXPECT_EQ(bridge.CallBlocking([&] { ran = true; return 1; }, kStop), kStop);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(QtUiBridge, PostedWorkRunsLaterOnTheUiThread) {
    QtUiBridge bridge;
    QThread* uiThread = QThread::currentThread();
    std::atomic<int> runs{0};
    std::atomic<bool> onUi{false};
    std::thread worker([&] {
        bridge.Post([&] {
            onUi = QThread::currentThread() == uiThread;
            ++runs;
        });
    });
    worker.join();
    // Post does not wait: with the loop not yet turned, the work has not run even though the
    // worker has finished.
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(PumpUntil([&] { return runs == 1; }));
    EXPECT_TRUE(onUi);
}

TEST(QtUiBridge, ManyWorkersAreAnsweredEachWithTheirOwnResult) {
    QtUiBridge bridge;
    std::vector<std::future<int>> answers;
    for (int i = 0; i < 8; ++i) {
        answers.push_back(std::async(std::launch::async, [&bridge, i] {
            int sum = 0;
            for (int k = 0; k < 20; ++k) sum += bridge.CallBlocking([i, k] { return i * 100 + k; }, kStop);
            return sum;
        }));
    }
    ASSERT_TRUE(PumpUntil([&] {
        for (auto& a : answers)
            if (a.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
        return true;
    }));
    // Each worker adds i*100+k for k from 0 to 19, which is 20*i*100 plus 0+1+...+19 = 190; worker
    // 3 therefore gets 6190.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(answers[i].get(), i * 2000 + 190);
}

// Workers keep calling and posting while the window goes: each call either
// ran before or got the stop answer, and nothing reaches the freed window
// (the sanitizer build catches a post to it).
TEST(QtUiBridge, WorkersCallingWhileTheWindowIsDestroyedNeverReachIt) {
    for (int round = 0; round < 20; ++round) {
        auto window = std::make_unique<QObject>();
        QtUiBridge bridge(window.get());
        std::atomic<bool> go{false};
        std::atomic<int> stops{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w) {
            workers.emplace_back([&] {
                while (!go) std::this_thread::yield();
                for (int k = 0; k < 200; ++k) {
                    bridge.Post([] {});
                    // A call counts as a stop only once the bridge's window has gone; a return of
                    // 1 means the work ran first.
                    if (bridge.CallBlocking([] { return 1; }, kStop) == kStop) ++stops;
                }
            });
        }
        go = true;
        // One short loop turn lets some calls succeed before the window is destroyed.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        window.reset();
        for (auto& worker : workers) worker.join();
        // In each round, at least one of the 800 calls from four workers must have met the
        // destroyed window.
        EXPECT_GT(stops, 0);
        QCoreApplication::processEvents();
    }
}

// The bridge may be destroyed while workers are still waking from the stop
// answer it gave them; they leave it before its memory goes.
TEST(QtUiBridge, DestroyingTheBridgeLetsWaitingWorkersLeaveFirst) {
    auto bridge = std::make_unique<QtUiBridge>();
    QtUiBridge* shared = bridge.get();
    std::vector<std::future<int>> answers;
    for (int i = 0; i < 4; ++i) {
        answers.push_back(std::async(std::launch::async, [shared] {
            return shared->CallBlocking([] { return 1; }, kStop);
        }));
    }
    while (bridge->CallsInFlight() < 4) std::this_thread::yield();
    // All four callers are counted as in flight before the reset, so the destructor meets callers
    // that are still inside CallBlocking.
    bridge.reset();
    for (auto& answer : answers) EXPECT_EQ(answer.get(), kStop);
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace kelvara::platform
