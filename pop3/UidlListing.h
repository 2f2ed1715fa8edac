#pragma once
// The unique-id listing of a mailbox (UIDL, RFC 1939): one line per message,
// its number, a blank and its unique id of 1 to 70 printable characters
// (0x21 to 0x7E). An id stays the same for a message across sessions and is
// never given to another message of the mailbox, so it tells a message seen
// before from a new one under the same number.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace skarrow {

/// The longest unique id a server may give (RFC 1939).
inline constexpr std::size_t kMaxUniqueIdLength = 70;

/// The ids of messages 1..count, from a listing as the client collects it (the
/// LF after the status line, the entries, the line "."): element n holds the
/// id of message n, element 0 stays empty. A message the listing leaves out,
/// gives a malformed id, or gives an id another message also has, gets an
/// empty id: it cannot be told apart, so it is treated as never seen.
std::vector<std::string> ParseUidlListing(std::string_view text, std::size_t count);

}  // namespace skarrow
