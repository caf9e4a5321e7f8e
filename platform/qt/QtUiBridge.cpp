#include "platform/qt/QtUiBridge.h"

#include <QCoreApplication>
#include <QThread>

namespace kelvara::platform {

// One blocking call in flight: answered either by the UI thread running the
// work or by the bridge closing, whichever comes first.
struct QtUiBridge::PendingCall {
    explicit PendingCall(int stopAnswer) : answerWhenGone(stopAnswer) {}
    const int answerWhenGone;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int answer = 0;

    // False when the call was already answered (by the bridge closing).
    bool Complete(int value) {
        std::lock_guard<std::mutex> lock(mutex);
        if (done) return false;
        done = true;
        answer = value;
        answered.notify_all();
        return true;
    }
    bool Done() {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }
    int Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        answered.wait(lock, [this] { return done; });
        return answer;
    }
};

namespace {

// Travels with the queued work: when Qt drops the event without running it
// (the receiver was destroyed), its destructor answers the waiting worker.
class AnswerOnDrop {
public:
    explicit AnswerOnDrop(std::shared_ptr<QtUiBridge::PendingCall> call) : call_(std::move(call)) {}
    AnswerOnDrop(AnswerOnDrop&&) = default;
    AnswerOnDrop(const AnswerOnDrop&) = delete;
    AnswerOnDrop& operator=(const AnswerOnDrop&) = delete;
    ~AnswerOnDrop() {
        if (call_) call_->Complete(call_->answerWhenGone);
    }
    QtUiBridge::PendingCall& Call() { return *call_; }

private:
    std::shared_ptr<QtUiBridge::PendingCall> call_;
};

}  // namespace

QtUiBridge::QtUiBridge(QObject* uiObject) {
    if (!uiObject) {
        ownContext_ = std::make_unique<QObject>();
        uiObject = ownContext_.get();
    }
    context_ = uiObject;
    uiThread_ = uiObject->thread();
    destroyedConnection_ = QObject::connect(uiObject, &QObject::destroyed, [this] { Close(); });
    if (QCoreApplication* app = QCoreApplication::instance()) {
        quitConnection_ = QObject::connect(app, &QCoreApplication::aboutToQuit, [this] { Close(); });
    }
}

QtUiBridge::~QtUiBridge() {
    QObject::disconnect(destroyedConnection_);
    QObject::disconnect(quitConnection_);
    Close();
    // Workers woken by the stop answer still step out through this bridge.
    std::unique_lock<std::mutex> lock(mutex_);
    allLeft_.wait(lock, [this] { return callsInFlight_ == 0; });
}

int QtUiBridge::CallsInFlight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return callsInFlight_;
}

bool QtUiBridge::OnUiThread() const {
    return QThread::currentThread() == uiThread_;
}

bool QtUiBridge::IsClosed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

void QtUiBridge::Close() {
    std::set<std::shared_ptr<PendingCall>> waiting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        waiting.swap(pending_);
    }
    for (const auto& call : waiting) call->Complete(call->answerWhenGone);
}

void QtUiBridge::Forget(const std::shared_ptr<PendingCall>& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.erase(call);
    --callsInFlight_;
    allLeft_.notify_all();
}

int QtUiBridge::CallBlocking(std::function<int()> work, int answerWhenGone) {
    if (OnUiThread()) return IsClosed() ? answerWhenGone : work();

    auto call = std::make_shared<PendingCall>(answerWhenGone);
    {
        // Queued under the lock: the window's destruction closes the bridge
        // through the same lock, so the window is still alive while the work
        // is posted to it, and its destructor drops (and answers) the work.
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_ || !context_) return answerWhenGone;
        pending_.insert(call);
        ++callsInFlight_;
        const bool queued = QMetaObject::invokeMethod(
            context_.data(),
            [guard = AnswerOnDrop(call), work = std::move(work)]() mutable {
                // A call the closing bridge already answered must not run late.
                if (!guard.Call().Done()) guard.Call().Complete(work());
            },
            Qt::QueuedConnection);
        if (!queued) call->Complete(answerWhenGone);
    }
    const int answer = call->Wait();
    Forget(call);
    return answer;
}

void QtUiBridge::Post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || !context_) return;
    QMetaObject::invokeMethod(context_.data(), std::move(work), Qt::QueuedConnection);
}

}  // namespace kelvara::platform
