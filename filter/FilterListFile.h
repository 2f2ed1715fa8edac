#pragma once
// The filter list file Spamers.txt: one entry per line, 8-bit bytes passed
// through unchanged. Read: a line ends at CR, at LF, or at CR LF (the pair
// counts once); a last line without an end is an entry; a line end at the
// very end adds no empty entry; a zero byte is dropped (a file cut short by a
// crash may hold runs of them; what follows is kept); a line that repeats an
// earlier one exactly is read once, so that empty lines and copies cost
// nothing however many there are. Only a regular file of
// at most kMaxFilterListBytes is read: a device, a FIFO or a folder is refused
// without blocking, and so is a larger file.
// Written: every entry followed by CR LF; an empty list is an empty file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/EntryList.h"

namespace skarrow {

/// The name of the filter list file in the work directory.
inline constexpr std::string_view kFilterListFileName = "Spamers.txt";

/// The largest filter list file read: 128 MiB, about three million entries.
inline constexpr std::size_t kMaxFilterListBytes = std::size_t{128} << 20;

/// The file's path: workDir, "/" and the file name, joined as text without
/// looking at workDir's last character.
std::string FilterListPath(const std::string& workDir);

/// The file that path names: symbolic links followed, relative ones from
/// their own folder, a dangling one to the file it would name. Users keep the
/// list in a synced folder and link it; a write replaces that file, never the
/// link. path itself when it is no link (or links go round in a loop).
std::string ResolveFilterListPath(const std::string& path);

/// The entries of a filter list file's bytes, in file order, each distinct
/// line once.
EntryList ParseFilterList(std::string_view bytes);

/// The entries of the file at path; nothing when it cannot be opened or read,
/// or when it is refused: not a regular file, or larger than
/// kMaxFilterListBytes. *why (when given) is then the reason of a refusal in a
/// few words, and empty for a file that is missing or unreadable.
std::optional<EntryList> ReadFilterListFile(const std::string& path, std::string* why = nullptr);

/// The bytes of the file at path, under the same rules and with the same
/// failures as ReadFilterListFile.
std::optional<std::string> ReadFilterListBytes(const std::string& path, std::string* why = nullptr);

/// Writes entries to the file path resolves to, through a temporary file in
/// that file's folder (".<name>.XXXXXX", locked while it is written) that is
/// flushed to disk and then renamed over the old file, which keeps its mode. False when anything
/// fails; the old file is then left as it was.
bool WriteFilterListFile(const std::string& path, const EntryList& entries);

/// Removes the temporary files that writes of path left behind when their
/// process was killed: only names of the form ".<name>.XXXXXX" beside path,
/// only regular files of this user, only those no writer holds locked.
/// Returns how many it removed.
int RemoveStaleTemporaryFiles(const std::string& path);

}  // namespace skarrow
