#pragma once
// The readable form of a message's preview lines: text parts sent as
// quoted-printable or base64, or in a charset other than UTF-8, decoded to
// UTF-8 lines. Only what the stored text holds is decoded (a header and the
// first body lines), so a part cut short shows what it has.

#include <string>
#include <vector>

namespace skarrow {

/// The display lines (header, empty line, body, ".") with the body of every
/// text part decoded: the message itself when it is not multipart, else each
/// text/* part of a multipart body (nested up to a few levels). Header lines,
/// boundary lines, part headers and parts that are not text stay as received;
/// so does a text part whose charset is unknown (read as raw 8-bit text).
/// Never fails.
std::vector<std::string> DecodeBodyLines(const std::vector<std::string>& displayLines);

}  // namespace skarrow
