#include "platform/session_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "piped_child.h"
#include "platform/events.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBoundMs = 20000;
const std::string kName = "ombrix-test-lock-" + std::to_string(getpid());

// A temporary directory that becomes $TMPDIR (and no XDG_RUNTIME_DIR) for the test.
class PrivateTemp : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lock-test.XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir_ = pattern;
        setenv("TMPDIR", dir_.c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path private_dir() const { return dir_ / ("ombrix-" + std::to_string(geteuid())); }
    fs::path dir_;
};

// Starts the lock holder: it takes the lock, says "held" and keeps it until its input closes.
using Holder = test_support::PipedChild;

Holder start_holder() {
    Holder h = test_support::SpawnPipedChild({OMBRIX_LOCK_HOLDER, kName});
    char said[5] = {};
    if (h.pid > 0 && read(h.from_child, said, 4) != 4) h.pid = -1;
    return h;
}

void finish(Holder& h, bool kill_it) {
    if (kill_it) kill(h.pid, SIGKILL);
    close(h.to_child);
    int status = 0;
    waitpid(h.pid, &status, 0);
    close(h.from_child);
}

// Locks on another thread; `got` is set once it holds the lock.
struct Contender {
    platform::Event got = platform::Event::create(platform::ResetMode::Manual);
    std::thread thread;
    explicit Contender(platform::SessionLock& lock) {
        thread = std::thread([this, &lock] {
            if (lock.lock()) {
                got.set();
                lock.unlock();
            }
        });
    }
    ~Contender() { thread.join(); }
};

TEST_F(PrivateTemp, AnotherProcessHoldingTheLockKeepsUsWaiting) {
    for (const bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "holder killed" : "holder lets go");
        auto lock = platform::SessionLock::create(kName);
        ASSERT_TRUE(lock);
        Holder holder = start_holder();
        ASSERT_GT(holder.pid, 0);
        {
            Contender c(*lock);
            EXPECT_EQ(platform::wait_any({c.got.waitable()}, 300).status,
                      platform::WaitStatus::Timeout);
            finish(holder, crash);  // a dead holder leaves nothing held
            EXPECT_EQ(platform::wait_any({c.got.waitable()}, kBoundMs).status,
                      platform::WaitStatus::Signalled);
        }
    }
}

TEST_F(PrivateTemp, ThreadsOfOneProcessExcludeEachOther) {
    auto lock = platform::SessionLock::create(kName);
    ASSERT_TRUE(lock);
    ASSERT_TRUE(lock->lock());
    {
        Contender c(*lock);
        EXPECT_EQ(platform::wait_any({c.got.waitable()}, 300).status, platform::WaitStatus::Timeout);
        lock->unlock();
        EXPECT_EQ(platform::wait_any({c.got.waitable()}, kBoundMs).status,
                  platform::WaitStatus::Signalled);
    }
}

TEST_F(PrivateTemp, PrivateDirectoryIsCreatedAndChecked) {
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& dir, const fs::path& elsewhere);
        bool usable;
    };
    const Case cases[] = {
        {"created 0700", [](const fs::path&, const fs::path&) {}, true},
        {"existing and ours",
         [](const fs::path& d, const fs::path&) { mkdir(d.c_str(), 0700); }, true},
        {"writable by others",
         [](const fs::path& d, const fs::path&) {
             mkdir(d.c_str(), 0700);
             chmod(d.c_str(), 0777);
         },
         false},
        {"a symbolic link",
         [](const fs::path& d, const fs::path& other) {
             mkdir(other.c_str(), 0700);
             (void)!symlink(other.c_str(), d.c_str());
         },
         false},
        {"a plain file",
         [](const fs::path& d, const fs::path&) { fclose(fopen(d.c_str(), "w")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(private_dir(), ec);
        fs::remove_all(dir_ / "elsewhere", ec);
        c.prepare(private_dir(), dir_ / "elsewhere");
        const auto lock = platform::SessionLock::create(kName);
        EXPECT_EQ(lock != nullptr, c.usable);
        if (c.usable) {
            struct stat st{};
            ASSERT_EQ(lstat(private_dir().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_TRUE(fs::exists(private_dir() / (kName + ".lock")));
        }
        EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / (kName + ".lock")));
    }
}

TEST_F(PrivateTemp, RuntimeDirectoryIsPreferredWhenPrivate) {
    const fs::path runtime = dir_ / "runtime";
    fs::create_directory(runtime);
    chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ASSERT_TRUE(platform::SessionLock::create(kName));
    EXPECT_TRUE(fs::exists(runtime / (kName + ".lock")));

    chmod(runtime.c_str(), 0777);  // not private any more: the temporary folder is used instead
    ASSERT_TRUE(platform::SessionLock::create(kName + "2"));
    EXPECT_FALSE(fs::exists(runtime / (kName + "2.lock")));
    EXPECT_TRUE(fs::exists(private_dir() / (kName + "2.lock")));
}

}  // namespace
