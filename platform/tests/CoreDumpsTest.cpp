/*
 * Checks DisableCoreDumps in a forked child: the child first sets a nonzero core limit and makes
 * itself dumpable, calls the function, then reports through its exit status whether both settings
 * now read as off.
 */
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/CoreDumps.h"

namespace skarrow {
namespace {

// In a child, so that the test process keeps its own settings.
TEST(CoreDumps, TheProcessIsNotDumpableAndHasNoCoreLimit) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct rlimit some {
            4096, RLIM_INFINITY
        };
        ::setrlimit(RLIMIT_CORE, &some);
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        const bool done = DisableCoreDumps();
        struct rlimit now {};
        ::getrlimit(RLIMIT_CORE, &now);
        // The soft and hard limits must both be zero.
        const bool ok = done && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 && now.rlim_cur == 0 &&
                        now.rlim_max == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace skarrow
