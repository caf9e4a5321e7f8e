// A program of this build that a test runs as a process of its own: started
// with the test's changes on top of the test process's environment, its
// stderr gathered (or forwarded, or written to a file), and killed and
// reaped when the test ends with it still running.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvara::testsupport {

class ProgramProcess {
public:
    explicit ProgramProcess(QString program) : program_(std::move(program)) {}
    ~ProgramProcess() { Kill(); }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Changes to the environment, applied in order at each start over the
    // test process's environment as it is then.
    void SetEnvironment(const QString& name, const std::string& value) {
        changes_.emplace_back(name, QString::fromStdString(value));
    }
    void RemoveEnvironment(const QString& name) { changes_.emplace_back(name, std::nullopt); }

    // Where stdout and stderr go. By default stderr is gathered for Stderr()
    // and stdout is thrown away (no test reads it, and a pipe nobody reads
    // would fill).
    void ForwardOutput() { output_ = Output::kForwarded; }
    // stderr to a file: for a long run whose stderr is read only at the end.
    void StderrToFile(const std::string& path) {
        output_ = Output::kFile;
        stderrFile_ = path;
    }

    // Starts the program; false when it has not started after ten seconds.
    bool Start(const QStringList& arguments = {}) {
        Kill();
        gathered_.clear();
        process_.setProcessEnvironment(Environment());
        switch (output_) {
        case Output::kGathered:
            process_.setProcessChannelMode(QProcess::SeparateChannels);
            process_.setStandardOutputFile(QProcess::nullDevice());
            break;
        case Output::kForwarded:
            process_.setProcessChannelMode(QProcess::ForwardedChannels);
            break;
        case Output::kFile:
            process_.setStandardErrorFile(QString::fromStdString(stderrFile_));
            process_.setStandardOutputFile(QProcess::nullDevice());
            break;
        }
        process_.start(program_, arguments);
        return process_.waitForStarted(kStartLimitMs);
    }

    // Started and not seen to end yet.
    bool Running() const { return process_.state() != QProcess::NotRunning; }
    // True once it has ended, waiting at most `limit`.
    bool WaitForEnd(std::chrono::milliseconds limit) {
        if (!Running()) return true;
        return process_.waitForFinished(static_cast<int>(limit.count()));
    }
    // Ends it with SIGKILL and reaps it; nothing when it does not run.
    void Kill() {
        if (!Running()) return;
        process_.kill();
        process_.waitForFinished(kReapLimitMs);
    }

    qint64 Id() const { return process_.processId(); }
    int ExitCode() const { return process_.exitCode(); }
    bool Crashed() const { return process_.exitStatus() == QProcess::CrashExit; }

    // All it has written on stderr since it was started.
    std::string Stderr() {
        if (output_ == Output::kFile) {
            std::ifstream file(stderrFile_, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        if (output_ == Output::kGathered) gathered_ += process_.readAllStandardError().toStdString();
        return gathered_;
    }
    // Waits until its stderr holds `text`, looking every 100 ms; gives up
    // at once when the program has ended without writing it.
    bool WaitForStderr(const std::string& text, std::chrono::milliseconds limit) {
        return WaitForStderr([&](const std::string& written) { return written.find(text) != std::string::npos; },
                             limit);
    }
    // The same, until `done` holds for all it has written on stderr.
    bool WaitForStderr(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit) {
        for (auto waited = std::chrono::milliseconds(0); waited < limit; waited += kLookInterval) {
            if (output_ == Output::kGathered) {
                process_.waitForReadyRead(static_cast<int>(kLookInterval.count()));
            } else {
                QThread::msleep(static_cast<unsigned long>(kLookInterval.count()));
            }
            if (done(Stderr())) return true;
            if (!Running()) return false;
        }
        return false;
    }

private:
    enum class Output { kGathered, kForwarded, kFile };
    static constexpr int kStartLimitMs = 10000;
    static constexpr int kReapLimitMs = 5000;
    static constexpr std::chrono::milliseconds kLookInterval{100};

    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : changes_) {
            if (value) {
                environment.insert(name, *value);
            } else {
                environment.remove(name);
            }
        }
        return environment;
    }

    QString program_;
    std::vector<std::pair<QString, std::optional<QString>>> changes_;
    Output output_ = Output::kGathered;
    std::string stderrFile_;
    std::string gathered_;
    QProcess process_;
};

}  // namespace kelvara::testsupport
