#pragma once
// A core dump of this program holds what its memory held: the deciphered
// password of the account being checked, among others. Both programs turn
// core dumps off before they read anything.

namespace skarrow {

/// Makes the process non-dumpable (no core file, whatever the system's
/// core pattern, and no other process of the user may attach to it) and sets
/// its core file limit to 0. True when both took effect.
bool DisableCoreDumps();

}  // namespace skarrow
