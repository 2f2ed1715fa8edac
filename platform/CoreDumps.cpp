#include "platform/CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace skarrow {

bool DisableCoreDumps() {
    // The limit alone does not stop a core pattern that pipes to a program;
    // a process that is not dumpable gets no core at all.
    const bool notDumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    struct rlimit none {};
    const bool noLimit = ::setrlimit(RLIMIT_CORE, &none) == 0;
    return notDumpable && noLimit;
}

}  // namespace skarrow
