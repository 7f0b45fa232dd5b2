// Test helper: takes the session lock named by argv[1], writes "held" and keeps the lock until
// its standard input closes.
#include <cstdio>

#include "platform/session_lock.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    auto lock = ombrix::platform::SessionLock::create(argv[1]);
    if (!lock || !lock->lock()) return 1;
    if (std::fputs("held", stdout) < 0 || std::fflush(stdout) != 0) return 1;
    while (std::fgetc(stdin) != EOF) {
    }
    lock->unlock();
    return 0;
}
