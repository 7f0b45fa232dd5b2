// Test helper: takes the session lock named by argv[1], writes "held" and keeps the lock until
// its standard input closes.
#include <unistd.h>

#include "platform/session_lock.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    auto lock = platform::SessionLock::create(argv[1]);
    if (!lock || !lock->lock()) return 1;
    if (write(1, "held", 4) != 4) return 1;
    char c;
    while (read(0, &c, 1) > 0) {
    }
    lock->unlock();
    return 0;
}
