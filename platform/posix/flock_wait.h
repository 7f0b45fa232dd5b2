// flock() within a LockWaitLimit, for the locks that POSIX keeps as flock()s: the session lock's
// file and a hidraw node.
#pragma once

#include "platform/lock_wait.h"

namespace ombrix::platform::posix {

// Takes flock(fd, LOCK_EX). Without a cancel event and a deadline it blocks as flock() does.
// Otherwise, since a blocked flock() can be stopped by nothing short of a signal, the lock is
// tried without blocking, and between tries the wait is for the cancel event: a few milliseconds
// at first, longer the longer it takes.
LockWaitStatus flock_within(int fd, const LockWaitLimit& limit);

}  // namespace ombrix::platform::posix
