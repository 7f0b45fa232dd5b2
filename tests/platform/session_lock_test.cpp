/*
 * Puts the session lock through its paces on POSIX systems: between processes, between threads,
 * and in the choice and checking of the folder that holds the lock files. Each fixture test begins
 * with a scratch folder and a controlled environment, which must be set before a lock is created
 * or a holder process is started. A child process or this thread then holds the lock while a
 * second thread tries for it and sets an event once it is in. A short wait that times out shows
 * exclusion, and a long wait that is signalled shows release.
 */
#include "platform/session_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lock_wait_cases.h"
#include "piped_child.h"
#include "platform/events.h"

namespace {

namespace fs = std::filesystem;

// An upper bound for waits that should succeed. They return as soon as the event is set, so the
// full 20 seconds pass only in a failing test.
constexpr uint32_t kBoundMs = 20000;
// The process id keeps test runs that overlap from sharing a lock. The holder gets the same name
// as its argument, so both sides meet in one lock.
const std::string kName = "ombrix-test-lock-" + std::to_string(getpid());

// Sets or removes an environment variable for the life of the object.
class ScopedVariable {
public:
    // The old value is copied into a string before Set runs, because setenv may invalidate the
    // pointer that getenv returned.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = getenv(name)) previous_ = old;
        Set(value);
    }
    // A variable that was absent is unset again rather than left empty. Later calls of Set do not
    // touch previous_, so the value from before construction comes back.
    ~ScopedVariable() { Set(previous_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    void Set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The fixture passes literals
    // and a constant.
    const char* name_;
    std::optional<std::string> previous_;
};

constexpr const char* kTestFolderVariable = "OMBRIX_TEST_SESSION_LOCK_DIR";

// A scratch folder for the test; the locks live in its "locks" folder (the test seam), and no
// XDG_RUNTIME_DIR is set.
class PrivateTemp : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lock-test.XXXXXX").string();
        // mkdtemp replaces the X characters in place, which is why it gets the string's own buffer
        // and dir_ is assigned afterwards.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir_ = pattern;
        // The folder is named here but not made, so creating a lock has to make it.
        seam_.Set(lock_dir().string());
        runtime_.Set(std::nullopt);
    }
    // Runs before the fixture's members are destroyed, so the variables get their old values back
    // only after the folder is gone.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path lock_dir() const { return dir_ / "locks"; }
    // The folder every process of this user meets in, when neither the seam nor a private
    // XDG_RUNTIME_DIR is set.
    static fs::path user_folder() { return "/tmp/ombrix-" + std::to_string(geteuid()); }

    fs::path dir_;
    // These members are constructed before SetUp runs, so TMPDIR is already unset when SetUp asks
    // for the temporary directory.
    ScopedVariable seam_{kTestFolderVariable, std::nullopt};
    ScopedVariable runtime_{"XDG_RUNTIME_DIR", std::nullopt};
    ScopedVariable temporary_{"TMPDIR", std::nullopt};
};

// Starts the lock holder: it takes the lock, says "held" and keeps it until its input closes.
using Holder = test_support::PipedChild;

// The read blocks until the child reports that it has the lock, so a caller that sees a positive
// pid can rely on the lock being taken. If the child ends early, the read comes up short and pid
// becomes -1.
Holder start_holder() {
    Holder h = test_support::SpawnPipedChild({OMBRIX_LOCK_HOLDER, kName});
    char said[5] = {};
    if (h.pid > 0 && read(h.from_child, said, 4) != 4) h.pid = -1;
    return h;
}

// The order matters: a kill must come before the input is closed, or the holder could still unlock
// in the normal way. Without a kill, closing the input is what lets the holder end, so it has to
// precede waitpid.
void finish(Holder& h, bool kill_it) {
    if (kill_it) kill(h.pid, SIGKILL);
    close(h.to_child);
    int status = 0;
    waitpid(h.pid, &status, 0);
    close(h.from_child);
}

// Locks on another thread; `got` is set once it holds the lock.
struct Contender {
    // Manual reset keeps the event set, so a wait that begins after the lock was obtained still
    // sees it.
    ombrix::platform::Event got = ombrix::platform::Event::create(ombrix::platform::ResetMode::Manual);
    std::thread thread;
    explicit Contender(ombrix::platform::SessionLock& lock) {
        thread = std::thread([this, &lock] {
            if (lock.lock()) {
                got.set();
                lock.unlock();
            }
        });
    }
    // The join returns only after lock() has returned, so a test must release the lock before its
    // Contender goes out of scope.
    ~Contender() { thread.join(); }
};

TEST_F(PrivateTemp, AnotherProcessHoldingTheLockKeepsUsWaiting) {
    for (const bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "holder killed" : "holder lets go");
        auto lock = ombrix::platform::SessionLock::create(kName);
        ASSERT_TRUE(lock);
        Holder holder = start_holder();
        ASSERT_GT(holder.pid, 0);
        {
            Contender c(*lock);
            // EXPECT rather than ASSERT: an early return here would run the contender's join while
            // the holder still had the lock, and the test would hang.
            EXPECT_EQ(ombrix::platform::wait_any({c.got.waitable()}, 300).status,
                      ombrix::platform::WaitStatus::Timeout);
            finish(holder, crash);  // a dead holder leaves nothing held
            EXPECT_EQ(ombrix::platform::wait_any({c.got.waitable()}, kBoundMs).status,
                      ombrix::platform::WaitStatus::Signalled);
        }
    }
}

// Both threads use the same lock object, so this covers exclusion inside one process, which the
// tests with a holder process do not.
TEST_F(PrivateTemp, ThreadsOfOneProcessExcludeEachOther) {
    auto lock = ombrix::platform::SessionLock::create(kName);
    ASSERT_TRUE(lock);
    ASSERT_TRUE(lock->lock());
    {
        Contender c(*lock);
        EXPECT_EQ(ombrix::platform::wait_any({c.got.waitable()}, 300).status, ombrix::platform::WaitStatus::Timeout);
        lock->unlock();
        EXPECT_EQ(ombrix::platform::wait_any({c.got.waitable()}, kBoundMs).status,
                  ombrix::platform::WaitStatus::Signalled);
    }
}

TEST_F(PrivateTemp, AWaitWithinALimitEndsOnACancelOrItsDeadlineHoldingNothing) {
    lock_wait_test::ExpectWaitsWithinTheirLimits(kName);
}

// A wait within a limit meets another process's lock as the unbounded one does.
TEST_F(PrivateTemp, AWaitWithinALimitWaitsForAnotherProcess) {
    auto lock = ombrix::platform::SessionLock::create(kName);
    ASSERT_TRUE(lock);
    Holder holder = start_holder();
    ASSERT_GT(holder.pid, 0);
    ombrix::platform::LockWaitLimit limit;
    // The deadline is a point in time, not a duration, so it must be computed afresh for the
    // second wait; the first one has passed by then.
    limit.deadline = ombrix::platform::LockClock::now() + std::chrono::milliseconds(100);
    EXPECT_EQ(lock->lock_within(limit), ombrix::platform::LockWaitStatus::TimedOut);
    limit.deadline = ombrix::platform::LockClock::now() + std::chrono::milliseconds(kBoundMs);
    // The holder is let go from another thread because this one is blocked in lock_within. The
    // join below keeps `holder` alive until finish is done with it.
    std::thread release([&] { finish(holder, false); });
    EXPECT_EQ(lock->lock_within(limit), ombrix::platform::LockWaitStatus::Held);
    lock->unlock();
    release.join();
}

// Each case puts the lock folder into some state, then checks whether create accepts or refuses
// it. A refusal shows as a null pointer.
TEST_F(PrivateTemp, PrivateFolderIsCreatedAndChecked) {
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
             // The mode given to mkdir is reduced by the umask, while chmod sets it exactly.
             chmod(d.c_str(), 0777);
         },
         false},
        {"others may enter",
         [](const fs::path& d, const fs::path&) {
             mkdir(d.c_str(), 0700);
             // 0711 grants others no reading or writing, only entry (0711 & 0077 = 0011), and even
             // that must be refused.
             chmod(d.c_str(), 0711);
         },
         false},
        {"a symbolic link",
         [](const fs::path& d, const fs::path& other) {
             // The link's target is itself private, so the refusal can only come from the link and
             // not from the target's mode.
             mkdir(other.c_str(), 0700);
             (void)!symlink(other.c_str(), d.c_str());
         },
         false},
        {"a plain file",
         [](const fs::path& d, const fs::path&) { fclose(fopen(d.c_str(), "w")); }, false},
        {"somebody else's",
         [](const fs::path& d, const fs::path& other) {
             mkdir(d.c_str(), 0700);
             // Only root can give a folder away; anybody else tries a link to one of root's.
             if (geteuid() == 0) {
                 EXPECT_EQ(chown(d.c_str(), 65534, 65534), 0);
             } else {
                 // symlink fails when the path exists, so the folder just made has to go first.
                 rmdir(d.c_str());
                 (void)!symlink("/", d.c_str());
                 (void)other;
             }
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // remove_all deletes a symbolic link itself and does not follow it, which matters after
        // the case that links to "/".
        fs::remove_all(lock_dir(), ec);
        fs::remove_all(dir_ / "elsewhere", ec);
        c.prepare(lock_dir(), dir_ / "elsewhere");
        const auto lock = ombrix::platform::SessionLock::create(kName);
        EXPECT_EQ(lock != nullptr, c.usable);
        if (c.usable) {
            struct stat st{};
            // lstat describes the entry itself, so a link to a suitable folder would not pass for
            // one.
            ASSERT_EQ(lstat(lock_dir().c_str(), &st), 0);
            // The mask drops the file type bits: a directory's 040700 becomes 0700.
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_TRUE(fs::exists(lock_dir() / (kName + ".lock")));
        }
        // In the link case this shows that nothing was written through the link before the
        // refusal.
        EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / (kName + ".lock")));
    }
    // A relative name could mean another folder in every working directory.
    seam_.Set("locks");
    EXPECT_FALSE(ombrix::platform::SessionLock::create(kName));
}

// Without the test seam: $XDG_RUNTIME_DIR when it is private, else the user's folder under /tmp,
// and never $TMPDIR, whatever it says.
TEST_F(PrivateTemp, RuntimeFolderWhenPrivateElseTheUsersFolderUnderTmp) {
    seam_.Set(std::nullopt);
    temporary_.Set(dir_.string());
    const fs::path runtime = dir_ / "runtime";
    // One name for each step, so that a file left by one step cannot satisfy the check of another.
    const std::vector<std::string> names = {kName + "-runtime", kName + "-shared", kName + "-missing"};

    fs::create_directory(runtime);
    chmod(runtime.c_str(), 0700);
    runtime_.Set(runtime.string());
    ASSERT_TRUE(ombrix::platform::SessionLock::create(names[0]));
    EXPECT_TRUE(fs::exists(runtime / (names[0] + ".lock")));

    chmod(runtime.c_str(), 0777);  // not private any more
    ASSERT_TRUE(ombrix::platform::SessionLock::create(names[1]));
    EXPECT_FALSE(fs::exists(runtime / (names[1] + ".lock")));
    EXPECT_TRUE(fs::exists(user_folder() / (names[1] + ".lock")));

    runtime_.Set((dir_ / "no such folder").string());  // not made: the login session makes it
    ASSERT_TRUE(ombrix::platform::SessionLock::create(names[2]));
    EXPECT_FALSE(fs::exists(dir_ / "no such folder"));
    EXPECT_TRUE(fs::exists(user_folder() / (names[2] + ".lock")));

    // TMPDIR is dir_ itself, so this sweep finds a lock file put anywhere below it. The only one
    // expected is the first, in the runtime folder.
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
        if (entry.path().extension() != ".lock") continue;
        EXPECT_EQ(entry.path().parent_path(), runtime) << "a lock in $TMPDIR: " << entry.path();
    }
    // The user's folder lies outside the scratch folder, so TearDown does not reach it. Only this
    // test's files are removed, since other processes of the user may be using the folder.
    for (const std::string& name : names) fs::remove(user_folder() / (name + ".lock"));
}

// Two processes of the user whose $TMPDIR differ still take turns.
TEST_F(PrivateTemp, ProcessesWithAnotherTemporaryFolderStillExcludeEachOther) {
    seam_.Set(std::nullopt);
    fs::create_directory(dir_ / "a");
    fs::create_directory(dir_ / "b");
    temporary_.Set((dir_ / "a").string());
    Holder holder = start_holder();  // takes its environment from here
    ASSERT_GT(holder.pid, 0);
    // The holder already runs with "a" as its TMPDIR; from here on this process has "b".
    temporary_.Set((dir_ / "b").string());
    auto lock = ombrix::platform::SessionLock::create(kName);
    ASSERT_TRUE(lock);
    {
        Contender c(*lock);
        EXPECT_EQ(ombrix::platform::wait_any({c.got.waitable()}, 300).status, ombrix::platform::WaitStatus::Timeout)
            << "both held the lock at once";
        finish(holder, false);
        EXPECT_EQ(ombrix::platform::wait_any({c.got.waitable()}, kBoundMs).status,
                  ombrix::platform::WaitStatus::Signalled);
    }
    fs::remove(user_folder() / (kName + ".lock"));
}

}  // namespace
