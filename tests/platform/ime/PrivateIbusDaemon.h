// A real IBus daemon for tests, private to the test and gone with it: its
// own message bus (dbus-daemon on a temporary configuration that activates
// no services), then ibus-daemon on that bus with no panel, no
// configuration module, no emoji extension and no XIM server, listening on
// a socket in a temporary folder that is also its HOME and its XDG
// configuration, cache, data and runtime folders, with settings kept in
// memory. So it never touches the user's settings or another test's
// daemon, needs no display, and runs beside other tests. Both daemons run
// in process groups of their own, die with the thread that started them
// (parent-death signal) and are stopped and reaped when the object goes.
//
// The daemon is as Debian installs it: every engine of the system's
// component files in its registry, no active engines. Further input-method
// engines can be added through a component file of the test's (they are
// listed and known by name; switching to one would start a program that
// does not exist). The `ibus` command line tool, run against the daemon,
// is the outside oracle for what the daemon has and does.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/TestTempFolder.h"

extern char** environ;

namespace kelvara::testing {

struct ProgramResult {
    int status = -1;  // the exit status; -1 when the program did not end by itself in time
    std::string output;
};

// An input-method engine of the test's component file.
struct ComponentEngine {
    std::string name;
    std::string longName;  // UTF-8
};

class PrivateIbusDaemon {
public:
    static constexpr std::chrono::seconds kStartLimit{30};
    static constexpr std::chrono::seconds kProgramLimit{30};

    explicit PrivateIbusDaemon(const std::vector<ComponentEngine>& extraEngines = {}) {
        failure_ = Start(extraEngines);
        running_ = failure_.empty();
    }

    ~PrivateIbusDaemon() {
        if (addressSet_) {
            if (hadAddress_) ::setenv("IBUS_ADDRESS", previousAddress_.c_str(), 1);
            else ::unsetenv("IBUS_ADDRESS");
        }
        Stop(ibusDaemon_);
        Stop(bus_);
    }
    PrivateIbusDaemon(const PrivateIbusDaemon&) = delete;
    PrivateIbusDaemon& operator=(const PrivateIbusDaemon&) = delete;

    bool Running() const { return running_; }
    // What went wrong at start, with what the daemons wrote.
    std::string Failure() const { return failure_ + "\n" + ReadText(Log("bus.log")) + ReadText(Log("ibus.log")); }
    const std::string& Address() const { return address_; }
    const std::string& Folder() const { return folder_.Path(); }

    // Points this process's IBus clients (IBUS_ADDRESS) at the daemon
    // while the object lives.
    void ServeThisProcess() {
        if (!addressSet_) {
            const char* previous = std::getenv("IBUS_ADDRESS");
            hadAddress_ = previous != nullptr;
            if (hadAddress_) previousAddress_ = previous;
            addressSet_ = true;
        }
        ::setenv("IBUS_ADDRESS", address_.c_str(), 1);
    }

    // Runs a program (full path first) as a client of the daemon: the
    // daemon's folders and address in its environment, standard output
    // captured, standard error in errorFile when one is given.
    ProgramResult Run(const std::vector<std::string>& arguments, const std::string& errorFile = {}) const {
        return RunProgram(arguments, ClientEnvironment(), errorFile);
    }
    ProgramResult Ibus(const std::vector<std::string>& arguments) const {
        std::vector<std::string> command = {KELVARA_IBUS};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return Run(command, Log("ibus-tool.log"));
    }
    // The engine the daemon has switched to, as `ibus engine` tells it;
    // empty while none is set.
    std::string GlobalEngine() const {
        const ProgramResult result = Ibus({"engine"});
        return result.status == 0 ? FirstLine(result.output) : std::string();
    }
    // The names of every engine the daemon knows (`ibus list-engine`).
    std::vector<std::string> EngineNames() const {
        std::vector<std::string> names;
        std::istringstream lines(Ibus({"list-engine", "--name-only"}).output);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) names.push_back(line);
        }
        return names;
    }

private:
    struct Child {
        pid_t pid = -1;
    };

    bool MakeFolders() {
        std::error_code error;
        for (const char* name : {"home", "config", "cache", "data", "runtime", "components"}) {
            std::filesystem::create_directories(folder_.File(name), error);
            if (error) return false;
        }
        std::filesystem::permissions(folder_.File("runtime"), std::filesystem::perms::owner_all, error);
        return !error;
    }

    bool WriteComponent(const std::vector<ComponentEngine>& engines) {
        std::ofstream file(folder_.File("components/test-engines.xml"));
        file << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<component>\n"
             << " <name>org.kelvara.TestEngines</name>\n <description>test engines</description>\n"
             << " <exec>" << folder_.File("no-such-engine-program") << "</exec>\n"
             << " <version>1</version>\n <author>tests</author>\n <license>none</license>\n"
             << " <homepage>none</homepage>\n <textdomain>none</textdomain>\n <engines>\n";
        for (const ComponentEngine& engine : engines) {
            file << "  <engine><name>" << engine.name << "</name><language>zh</language><license>none</license>"
                 << "<author>tests</author><layout>us</layout><longname>" << engine.longName
                 << "</longname><description>" << engine.longName << "</description><rank>0</rank></engine>\n";
        }
        file << " </engines>\n</component>\n";
        componentPath_ = SystemComponentFolder() + ":" + folder_.File("components");
        return static_cast<bool>(file.flush());
    }

    // Where the installed ibus-daemon keeps its component files:
    // <prefix>/share/ibus/component beside <prefix>/bin/ibus-daemon.
    static std::string SystemComponentFolder() {
        const std::filesystem::path daemon = std::filesystem::canonical(KELVARA_IBUS_DAEMON);
        return (daemon.parent_path().parent_path() / "share/ibus/component").string();
    }

    // A session bus of the test's own; it prints its address when it
    // listens.
    bool StartBus() {
        std::ofstream(folder_.File("bus.conf"))
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            << " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            << "<busconfig>\n <type>session</type>\n <listen>unix:dir=" << folder_.File("runtime") << "</listen>\n"
            << " <auth>EXTERNAL</auth>\n <policy context=\"default\">\n"
            << "  <allow send_destination=\"*\" eavesdrop=\"true\"/>\n  <allow eavesdrop=\"true\"/>\n"
            << "  <allow own=\"*\"/>\n </policy>\n</busconfig>\n";
        int addressPipe[2];
        if (::pipe2(addressPipe, O_CLOEXEC) != 0) return false;
        const std::vector<std::string> command = {KELVARA_DBUS_DAEMON, "--config-file=" + folder_.File("bus.conf"),
                                                  "--nofork", "--print-address=3"};
        bus_ = Spawn(command, DaemonEnvironment(), -1, Log("bus.log"), addressPipe[1]);
        ::close(addressPipe[1]);
        busAddress_ = FirstLine(ReadUntilEnd(addressPipe[0], kStartLimit, true));
        ::close(addressPipe[0]);
        return bus_.pid > 0 && !busAddress_.empty();
    }

    // The daemon answers once the tool can list its engines; polled, as the
    // daemon says nothing when it is ready.
    bool StartIbus() {
        address_ = "unix:path=" + folder_.File("runtime/ibus");
        ibusDaemon_ = Spawn({KELVARA_IBUS_DAEMON, "--panel=disable", "--config=disable", "--emoji-extension=disable",
                             "--cache=refresh", "--address=" + address_},
                            DaemonEnvironment(), -1, Log("ibus.log"), -1);
        if (ibusDaemon_.pid <= 0) return false;
        const auto end = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < end) {
            if (!StillRunning(ibusDaemon_)) return false;
            const ProgramResult listed = Ibus({"list-engine", "--name-only"});
            if (listed.status == 0 && !listed.output.empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Empty, or what went wrong.
    std::string Start(const std::vector<ComponentEngine>& extraEngines) {
        if (folder_.Path().empty() || !MakeFolders()) return "no temporary folders";
        if (!extraEngines.empty() && !WriteComponent(extraEngines)) return "no component file";
        if (!StartBus()) return "the message bus did not start";
        if (!StartIbus()) return "ibus-daemon did not answer";
        return {};
    }

    std::string Log(const char* name) const { return folder_.File(name); }

    // This process's environment without any pointer to a desktop, a bus,
    // an IBus daemon or the user's folders, then the private ones.
    std::vector<std::string> DaemonEnvironment() const {
        static const char* const kDropped[] = {
            "DISPLAY=",         "WAYLAND_DISPLAY=",   "IBUS_",           "DBUS_",           "HOME=",
            "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=",    "XDG_DATA_HOME=",  "XDG_RUNTIME_DIR=", "GSETTINGS_BACKEND=",
            "LC_ALL=",          "XDG_SESSION_TYPE=", "XDG_CURRENT_DESKTOP="};
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            bool dropped = false;
            for (const char* prefix : kDropped) dropped = dropped || text.rfind(prefix, 0) == 0;
            if (!dropped) environment.push_back(text);
        }
        environment.push_back("HOME=" + folder_.File("home"));
        environment.push_back("XDG_CONFIG_HOME=" + folder_.File("config"));
        environment.push_back("XDG_CACHE_HOME=" + folder_.File("cache"));
        environment.push_back("XDG_DATA_HOME=" + folder_.File("data"));
        environment.push_back("XDG_RUNTIME_DIR=" + folder_.File("runtime"));
        environment.push_back("GSETTINGS_BACKEND=memory");
        environment.push_back("LC_ALL=C.UTF-8");
        if (!busAddress_.empty()) environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
        if (!componentPath_.empty()) environment.push_back("IBUS_COMPONENT_PATH=" + componentPath_);
        return environment;
    }
    std::vector<std::string> ClientEnvironment() const {
        std::vector<std::string> environment = DaemonEnvironment();
        environment.push_back("IBUS_ADDRESS=" + address_);
        return environment;
    }

    // Starts a program in a process group of its own that is killed when
    // this thread ends; standard input is empty, standard output goes to
    // outputFd (or nowhere), standard error to errorFile (or nowhere), and
    // extraFd (when given) becomes descriptor 3. Everything the child needs
    // is made before the fork.
    static Child Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                       int outputFd, const std::string& errorFile, int extraFd) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int errors = ::open(errorFile.empty() ? "/dev/null" : errorFile.c_str(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int output = outputFd >= 0 ? outputFd : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t parent = ::getpid();
        Child child;
        child.pid = ::fork();
        if (child.pid == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(126);
            ::dup2(input, 0);
            ::dup2(output, 1);
            ::dup2(errors, 2);
            // dup2 onto itself would keep the close-on-exec flag.
            if (extraFd == 3) ::fcntl(3, F_SETFD, 0);
            else if (extraFd >= 0) ::dup2(extraFd, 3);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (child.pid > 0) ::setpgid(child.pid, child.pid);  // either side may set it first
        ::close(input);
        ::close(errors);
        if (outputFd < 0) ::close(output);
        return child;
    }

    static ProgramResult RunProgram(const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& environment, const std::string& errorFile) {
        ProgramResult result;
        int outputPipe[2];
        if (::pipe2(outputPipe, O_CLOEXEC) != 0) return result;
        Child child = Spawn(arguments, environment, outputPipe[1], errorFile, -1);
        ::close(outputPipe[1]);
        result.output = ReadUntilEnd(outputPipe[0], kProgramLimit, false);
        ::close(outputPipe[0]);
        result.status = WaitForEnd(child, std::chrono::seconds(5));
        return result;
    }

    // What a descriptor gives until its end, the limit or, when
    // firstLineOnly, its first line end.
    static std::string ReadUntilEnd(int fd, std::chrono::seconds limit, bool firstLineOnly) {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char chunk[4096];
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got <= 0) break;
            text.append(chunk, static_cast<std::size_t>(got));
            if (firstLineOnly && text.find('\n') != std::string::npos) break;
        }
        return text;
    }

    // Whether the child has ended within the limit; it is left unreaped,
    // so that its process group keeps its number.
    static bool EndsWithin(const Child& child, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
            if (info.si_pid == child.pid) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Reaps an ended child: its exit status (128 + the signal when a
    // signal ended it).
    static int Reap(Child& child) {
        int status = 0;
        const pid_t done = ::waitpid(child.pid, &status, 0);
        child.pid = -1;
        if (done <= 0) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The exit status, or -1 (the child stopped) when it has not ended
    // within the limit.
    static int WaitForEnd(Child& child, std::chrono::milliseconds limit) {
        if (child.pid <= 0) return -1;
        if (EndsWithin(child, limit)) return Reap(child);
        Stop(child);
        return -1;
    }

    static bool StillRunning(const Child& child) {
        return child.pid > 0 && !EndsWithin(child, std::chrono::milliseconds(0));
    }

    // Ends the child's whole process group (a daemon's own children with
    // it): politely first, then for good. The group is signalled only
    // while its leader is not yet reaped, so its number cannot have passed
    // to anyone else.
    static void Stop(Child& child) {
        if (child.pid <= 0) return;
        const pid_t group = child.pid;
        ::kill(-group, SIGTERM);
        EndsWithin(child, std::chrono::seconds(5));
        ::kill(-group, SIGKILL);  // the leader if it would not go, and whatever of the group outlived it
        Reap(child);
    }

    static std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

    static std::string ReadText(const std::string& path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    TempFolder folder_;
    std::string componentPath_;
    std::string busAddress_;
    std::string address_;
    Child bus_;
    Child ibusDaemon_;
    bool running_ = false;
    std::string failure_;
    bool addressSet_ = false;
    bool hadAddress_ = false;
    std::string previousAddress_;
};

}  // namespace kelvara::testing
