// Turns the UI thread's event loop until a condition holds (at most a few
// seconds), for tests where a worker waits on the UI thread.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <future>

namespace kelvara::qttest {

template <typename Done>
bool PumpUntil(Done done, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Until a worker's answer has come.
template <typename T>
bool PumpUntilReady(std::future<T>& answer) {
    return PumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
}

}  // namespace kelvara::qttest
