#include "manager/SingleInstance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

#include "platform/qt/QtText.h"

namespace kelvara::manager {
namespace {

constexpr char kShowRequest[] = "show\n";
constexpr char kShownAnswer[] = "shown\n";

QString ServerName() { return platform::FromGbk(SingleInstance::ServerPath()); }

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

std::string SingleInstance::ServerPath() {
    const std::string folder = platform::InstanceLock::LockFolder();
    return folder.empty() ? std::string() : folder + "/" + kLockName + ".socket";
}

bool SingleInstance::Claim() {
    const int othersRunning = lock_.Join(kLockName);
    if (othersRunning > 0) {
        lock_.Release();
        return false;
    }
    // A lock that cannot be made (-1) rules nothing out: the manager runs
    // rather than ending without a word, and listens nowhere.
    if (othersRunning < 0) return true;
    // Holding the lock, no other manager listens: a socket file left by a
    // manager that was killed is stale.
    QLocalServer::removeServer(ServerName());
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    // A manager that cannot listen still runs; later ones then only end.
    server_->listen(ServerName());
    return true;
}

void SingleInstance::SetWindow(QWidget* window) { window_ = window; }

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) return;
            const QByteArray line = socket->readLine(64);
            if (line == kShowRequest) {
                BringWindowToFront();
                socket->write(kShownAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

void SingleInstance::BringWindowToFront() {
    if (!window_) return;
    window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool SingleInstance::AskRunningManagerToShow(int timeoutMs) {
    if (ServerPath().empty()) return false;  // no private folder: nobody listens
    const QDeadlineTimer deadline(timeoutMs);
    // The running manager may hold the lock a moment before it listens.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(ServerName());
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.write(kShowRequest);
            if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return false;
            while (!socket.canReadLine()) {
                if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) return false;
            }
            return socket.readLine(64) == kShownAnswer;
        }
        QThread::msleep(50);
    }
    return false;
}

}  // namespace kelvara::manager
