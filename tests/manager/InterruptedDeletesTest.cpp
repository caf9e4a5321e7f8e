// Recovery of the files an interrupted delete of an earlier version set
// aside, on real folders: which folders it may clear, and a folder listing
// that fails part-way (readdir stood in for) while the manager starts.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ManagerTestSupport.h"
#include "manager/InterruptedDeletes.h"
#include "sessionobjects/settingdata/SessionList.h"

namespace {

// -1: readdir as the system has it; otherwise the number of calls still
// answered before one fails with EIO.
std::atomic<int> readdirCallsBeforeFailure{-1};

}  // namespace

// Stands in for the C library's readdir in this test program, so that a
// listing can fail part-way as a failing disk or a network folder makes it.
extern "C" dirent* readdir(DIR* folder) {
    using Readdir = dirent* (*)(DIR*);
    static const auto real = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
    if (readdirCallsBeforeFailure.load() == 0) {
        errno = EIO;
        return nullptr;
    }
    if (readdirCallsBeforeFailure.load() > 0) --readdirCallsBeforeFailure;
    return real(folder);
}

namespace kelvara::manager {
namespace {

using test::ReadFile;
using test::WriteFile;

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

class InterruptedDeletesTest : public ::testing::Test {
protected:
    void TearDown() override { readdirCallsBeforeFailure = -1; }

    std::string SessionFolder() const { return root_.Path() + "/sessions"; }
    std::string HomeFolder() const { return root_.Path() + "/home"; }
    void SetUp() override {
        ASSERT_EQ(::mkdir(SessionFolder().c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(HomeFolder().c_str(), 0700), 0);
    }
    // The list's nodes for these paths, in order.
    const SessionNode* List(const std::vector<std::string>& paths) {
        nodes_.assign(paths.size(), SessionNode{});
        for (std::size_t i = 0; i < paths.size(); ++i) {
            std::snprintf(nodes_[i].key, sizeof nodes_[i].key, "qz%08zu", i);
            std::snprintf(nodes_[i].path, sizeof nodes_[i].path, "%s", paths[i].c_str());
            nodes_[i].next = i + 1 < paths.size() ? &nodes_[i + 1] : nullptr;
        }
        return nodes_.empty() ? nullptr : &nodes_[0];
    }

    testing::TempFolder root_;
    std::vector<SessionNode> nodes_;
};

// A listed path may point anywhere, the user's home included: there a
// listed file set aside comes back, but nothing else is removed. Only the
// session folder (named with or without a closing '/') loses the unlisted
// session files set aside.
TEST_F(InterruptedDeletesTest, UnlistedFilesGoOnlyFromTheSessionFolder) {
    const std::string inHome = HomeFolder() + "/mine.conf";
    const std::string homeStray = HomeFolder() + "/old.conf.deleting";
    const std::string sessionStray = SessionFolder() + "/qz00000009.conf.deleting";
    WriteFile(inHome + ".deleting", "listed");
    WriteFile(homeStray, "the user's");
    for (const std::string& sessionFolder : {SessionFolder(), SessionFolder() + "/"}) {
        SCOPED_TRACE(sessionFolder);
        WriteFile(sessionStray, "stray");
        RecoverInterruptedDeletes(List({inHome, SessionFolder() + "/qz00000001.conf"}), sessionFolder);
        EXPECT_EQ(ReadFile(inHome), "listed");
        EXPECT_EQ(ReadFile(homeStray), "the user's");
        EXPECT_FALSE(Exists(sessionStray));
    }
}

// A listing that fails after its first entries ends the recovery of that
// folder quietly: the manager still starts.
TEST_F(InterruptedDeletesTest, AListingThatFailsPartWayEndsQuietly) {
    const std::vector<std::string> strays = {SessionFolder() + "/qz00000007.conf.deleting",
                                             SessionFolder() + "/qz00000008.conf.deleting",
                                             SessionFolder() + "/qz00000009.conf.deleting"};
    for (const std::string& stray : strays) WriteFile(stray, "stray");
    // ".", ".." and at least one entry are read before the failure, so it
    // comes while stepping, not while opening.
    readdirCallsBeforeFailure = 3;
    EXPECT_NO_THROW(RecoverInterruptedDeletes(List({}), SessionFolder()));
    readdirCallsBeforeFailure = -1;
    int left = 0;
    for (const std::string& stray : strays) left += Exists(stray) ? 1 : 0;
    EXPECT_LE(left, 2) << "the listing's first entry was looked at";
}

}  // namespace
}  // namespace kelvara::manager
