#pragma once
// The one comparison that orders and finds filter entries: locale-aware and
// without regard to case. Entries are 8-bit bytes and are read as Latin-1 for
// it, so that every byte string has one meaning on every machine.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/EntryList.h"

namespace skarrow {

class EntryCollator {
public:
    /// The user's locale; a fixed English collation when it is C or POSIX.
    static EntryCollator ForUserLocale();
    /// The locale named by a BCP 47 or POSIX name ("sv_SE", "de-DE"); the same
    /// English fallback for "C", "POSIX" or a name Qt does not know.
    static EntryCollator ForLocale(const std::string& name);

    EntryCollator(const EntryCollator& other);
    EntryCollator& operator=(const EntryCollator& other);
    EntryCollator(EntryCollator&&) noexcept;
    EntryCollator& operator=(EntryCollator&&) noexcept;
    ~EntryCollator();

    /// Negative, zero or positive as a sorts before, with or after b.
    int Compare(std::string_view a, std::string_view b) const;
    /// Sorts entries in place by Compare, keeping the order of equal ones.
    /// A list that is sorted already, or nearly (a few entries out of place,
    /// as after an edit or lines added at the end), costs one comparison per
    /// entry and a few per misplaced one; any other order is sorted by
    /// collation keys made once per entry.
    void SortStable(EntryList& entries) const;
    /// The name of the locale actually used.
    std::string LocaleName() const;

private:
    struct Impl;
    explicit EntryCollator(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace skarrow
