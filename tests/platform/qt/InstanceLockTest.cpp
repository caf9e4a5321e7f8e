#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/InstanceLock.h"

namespace kelvara::platform {
namespace {

namespace fs = std::filesystem;

// Each test gets its own runtime folder.
class InstanceLockTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelvara-lock-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        oldRuntime_ = old ? old : "";
        hadRuntime_ = old != nullptr;
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (hadRuntime_) setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(folder_);
    }
    // A child process that joins `name`, tells the parent through a pipe,
    // and waits to be killed.
    pid_t StartHolder(const std::string& name) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return -1;
        const pid_t child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            InstanceLock lock;
            const char joined = static_cast<char>('0' + lock.Join(name));
            if (write(pipeFds[1], &joined, 1) != 1) _exit(2);
            for (;;) pause();
        }
        close(pipeFds[1]);
        char joined = 0;
        if (read(pipeFds[0], &joined, 1) != 1) joined = 0;
        close(pipeFds[0]);
        return joined == '0' ? child : -1;
    }
    static void Kill(pid_t child) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }

    std::string folder_;
    std::string oldRuntime_;
    bool hadRuntime_ = false;
};

TEST_F(InstanceLockTest, HoldersAreCountedLikeANamedMutex) {
    InstanceLock first, second, third;
    EXPECT_EQ(first.Join("Task - Kelvara"), 0);
    EXPECT_EQ(second.Join("Task - Kelvara"), 1);
    EXPECT_EQ(third.Join("Other - Kelvara"), 0);
    second.Release();
    InstanceLock fourth;
    EXPECT_EQ(fourth.Join("Task - Kelvara"), 1);
    first.Release();
    fourth.Release();
    InstanceLock fifth;
    EXPECT_EQ(fifth.Join("Task - Kelvara"), 0);
}

TEST_F(InstanceLockTest, LockFilesLiveUnderTheRuntimeFolder) {
    EXPECT_EQ(InstanceLock::LockFolder().rfind(folder_, 0), 0u) << InstanceLock::LockFolder();
}

// A lock folder another user could write in (or a link to one) is not
// used: nobody else may plant links or hold lock files there.
TEST_F(InstanceLockTest, AFolderOthersCanWriteInIsNotUsed) {
    const std::string shared = folder_ + "/shared";
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"world-writable folder", [&] { fs::create_directory(folder_ + "/kelvara"); chmod((folder_ + "/kelvara").c_str(), 0777); }},
        {"link to another folder", [&] { fs::create_directory(shared); fs::create_directory_symlink(shared, folder_ + "/kelvara"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_ + "/kelvara");
        fs::remove_all(shared);
        c.make();
        EXPECT_NE(InstanceLock::LockFolder(), folder_ + "/kelvara");
    }
}

TEST_F(InstanceLockTest, AnotherProcessHoldingTheNameIsSeenAndAKilledHolderFreesIt) {
    const pid_t holder = StartHolder("TessaroMutex");
    ASSERT_GT(holder, 0);
    InstanceLock probe;
    EXPECT_FALSE(probe.TryExclusive("TessaroMutex"));
    EXPECT_FALSE(probe.Held());
    Kill(holder);
    EXPECT_TRUE(probe.TryExclusive("TessaroMutex"));
    EXPECT_TRUE(probe.Held());
}

TEST_F(InstanceLockTest, LockDescriptorIsCloseOnExec) {
    // The descriptor is the only one this lock opened; find it among ours.
    InstanceLock lock;
    ASSERT_EQ(lock.Join("exec-check"), 0);
    int found = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (error || target.string().rfind(InstanceLock::LockFolder(), 0) != 0) continue;
        const int fd = std::stoi(entry.path().filename().string());
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << target;
        ++found;
    }
    EXPECT_EQ(found, 1);
}

// Without a runtime folder the lock folder is kelvara-<uid> in the shared
// temporary folder, whose name anybody can take first. Another user's
// folder, one open to all or a link is passed over for a private folder in
// the user's home, where windows still exclude each other.
class ForeignSharedFolderTest : public InstanceLockTest {
protected:
    void SetUp() override {
        InstanceLockTest::SetUp();
        Remember("TMPDIR", folder_ + "/tmp");
        Remember("HOME", folder_ + "/home");
        unsetenv("XDG_RUNTIME_DIR");
        fs::create_directories(folder_ + "/tmp");
        fs::create_directories(folder_ + "/home");
        shared_ = folder_ + "/tmp/kelvara-" + std::to_string(getuid());
    }
    void TearDown() override {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) setenv(it->name.c_str(), it->value.c_str(), 1);
            else unsetenv(it->name.c_str());
        }
        InstanceLockTest::TearDown();
    }
    void Remember(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? old : "", old != nullptr});
        setenv(name, value.c_str(), 1);
    }

    struct Saved {
        std::string name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved_;
    std::string shared_;
};

// Uid and gid of nobody in particular: no account on this machine owns them.
constexpr uid_t kStrangerUid = 54321;

TEST_F(ForeignSharedFolderTest, ASharedFolderNotOursAndPrivateIsPassedOver) {
    const std::string elsewhere = folder_ + "/elsewhere";
    const struct {
        const char* what;
        std::function<bool()> make;
    } cases[] = {
        {"made by another user", [&] { return fs::create_directory(shared_) && chown(shared_.c_str(), kStrangerUid, kStrangerUid) == 0; }},
        {"another user's, open to all", [&] { return fs::create_directory(shared_) && chmod(shared_.c_str(), 0777) == 0 &&
                                                      chown(shared_.c_str(), kStrangerUid, kStrangerUid) == 0; }},
        {"ours but open to all", [&] { return fs::create_directory(shared_) && chmod(shared_.c_str(), 0777) == 0; }},
        {"writable by the group", [&] { return fs::create_directory(shared_) && chmod(shared_.c_str(), 0770) == 0; }},
        {"a link to a folder of ours", [&] { fs::create_directory(elsewhere); fs::create_directory_symlink(elsewhere, shared_); return true; }},
        {"a plain file", [&] { return creat(shared_.c_str(), 0600) >= 0; }},
    };
    // Running as root, chown really gives the folder away; as anybody else
    // only the cases without it can be made.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(shared_);
        fs::remove_all(elsewhere);
        fs::remove_all(folder_ + "/home/.cache");
        if (!c.make()) {
            ASSERT_NE(geteuid(), 0u);
            continue;
        }
        const std::string chosen = InstanceLock::LockFolder();
        EXPECT_EQ(chosen.rfind(folder_ + "/home/.cache/kelvara/locks-", 0), 0u) << chosen;
        struct stat info{};
        ASSERT_EQ(lstat(chosen.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, geteuid());
        EXPECT_EQ(info.st_mode & 077, 0u);
        // The fallback still keeps a second holder of a name from passing
        // for the first, and nothing lands in the stranger's folder.
        InstanceLock first, second;
        EXPECT_EQ(first.Join("Net3 - Kelvara"), 0);
        EXPECT_EQ(second.Join("Net3 - Kelvara"), 1);
        std::error_code error;
        EXPECT_TRUE(fs::is_empty(shared_, error) || error) << "a lock file was made in " << shared_;
    }
}

TEST_F(ForeignSharedFolderTest, OurOwnPrivateSharedFolderIsStillTheFirstChoice) {
    EXPECT_EQ(InstanceLock::LockFolder(), shared_);
    struct stat info{};
    ASSERT_EQ(lstat(shared_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ForeignSharedFolderTest, NoPrivateFolderAnywhereMeansNoLockRatherThanAFalseHolder) {
    ASSERT_TRUE(fs::create_directory(shared_));
    ASSERT_EQ(chmod(shared_.c_str(), 0777), 0);
    unsetenv("HOME");
    EXPECT_EQ(InstanceLock::LockFolder(), "");
    InstanceLock lock;
    EXPECT_EQ(lock.Join("Net3 - Kelvara"), -1);
    EXPECT_FALSE(lock.Held());
}

// The home folder is only touched when the shared folder cannot be used.
TEST_F(ForeignSharedFolderTest, TheHomeFolderIsLeftAloneWhileTheSharedOneServes) {
    EXPECT_EQ(InstanceLock::LockFolder(), shared_);
    InstanceLock lock;
    EXPECT_EQ(lock.Join("Net3 - Kelvara"), 0);
    EXPECT_TRUE(fs::is_empty(folder_ + "/home"));
}

struct NameCase {
    const char* what;
    std::string a;
    std::string b;
};

TEST_F(InstanceLockTest, DistinctNamesNeverShareALockAndStayInTheFolder) {
    const NameCase cases[] = {
        {"case differs", "Task", "task"},
        {"slash cannot climb out", "../x", "..%2Fx"},
        {"GBK bytes", std::string("\xD6\xD0"), std::string("%D6%D0")},
        {"dot names", ".", ".."},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceLock a, b;
        EXPECT_EQ(a.Join(c.a), 0);
        EXPECT_EQ(b.Join(c.b), 0);
    }
    for (const auto& entry : fs::directory_iterator(folder_)) EXPECT_EQ(entry.path().filename(), "kelvara");
}

// A window name may be 259 bytes, GBK included: each is still a lock of its
// own, counted like any other, however much longer its escaped form is than
// a file name may be.
TEST_F(InstanceLockTest, LongGbkNamesAreCountedAndKeptApart) {
    std::string longName;
    for (int i = 0; i < 124; ++i) longName += "\xD6\xD0";
    const std::string a = longName + " - Kelvara";
    std::string b = a;
    b[0] = '\xB9';  // differs in its first byte only
    std::string c = a;
    c.back() = 'b';  // differs in its last byte only
    ASSERT_LE(a.size(), 259u);
    InstanceLock first, second, otherHead, otherTail;
    EXPECT_EQ(first.Join(a), 0);
    EXPECT_EQ(second.Join(a), 1);
    EXPECT_EQ(otherHead.Join(b), 0);
    EXPECT_EQ(otherTail.Join(c), 0);
}

}  // namespace
}  // namespace kelvara::platform
