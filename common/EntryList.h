#pragma once
// A list of filter entries held in one buffer: the entries' bytes one after
// another and where each begins. A list of millions of short entries then
// costs four bytes an entry beside its text, where a string per entry cost
// thirty-two and an allocation. Entries are read as string views, which stay
// valid until the list changes.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace skarrow {

class EntryList {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const EntryList* list, std::size_t at) : list_(list), at_(at) {}
        std::string_view operator*() const { return (*list_)[at_]; }
        std::string_view operator[](difference_type n) const {
            return (*list_)[at_ + static_cast<std::size_t>(n)];
        }
        const_iterator& operator++() { ++at_; return *this; }
        const_iterator operator++(int) { auto old = *this; ++at_; return old; }
        const_iterator& operator--() { --at_; return *this; }
        const_iterator operator--(int) { auto old = *this; --at_; return old; }
        const_iterator& operator+=(difference_type n) { at_ += static_cast<std::size_t>(n); return *this; }
        const_iterator& operator-=(difference_type n) { at_ -= static_cast<std::size_t>(n); return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const_iterator a, const_iterator b) {
            return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
        }
        friend bool operator==(const_iterator a, const_iterator b) { return a.at_ == b.at_; }
        friend auto operator<=>(const_iterator a, const_iterator b) { return a.at_ <=> b.at_; }

    private:
        const EntryList* list_ = nullptr;
        std::size_t at_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string_view;
    using size_type = std::size_t;

    EntryList() = default;
    EntryList(std::initializer_list<std::string_view> entries) {
        for (std::string_view entry : entries) push_back(entry);
    }
    EntryList(const std::vector<std::string>& entries) {  // NOLINT: a list is its entries
        for (const std::string& entry : entries) push_back(entry);
    }

    std::size_t size() const { return begin_.size() - 1; }
    bool empty() const { return size() == 0; }
    /// The entry at position (< size()).
    std::string_view operator[](std::size_t position) const {
        return std::string_view(bytes_).substr(begin_[position],
                                                begin_[position + 1] - begin_[position]);
    }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    /// The bytes of all entries, one after another.
    std::size_t TextBytes() const { return bytes_.size(); }
    /// Bytes held for every entry beyond its text.
    static constexpr std::size_t kBytesPerEntry = sizeof(std::uint32_t);

    void reserve(std::size_t entries, std::size_t textBytes) {
        begin_.reserve(entries + 1);
        bytes_.reserve(textBytes);
    }
    /// Gives back what the offsets hold beyond their need, and the text's
    /// buffer when it is more than twice what the text needs: a buffer
    /// reserved for a whole file and mostly filled stays, as copying it would
    /// cost its size again while its unused end was never touched.
    void shrink_to_fit() {
        begin_.shrink_to_fit();
        if (bytes_.capacity() / 2 > bytes_.size()) bytes_.shrink_to_fit();
    }
    void clear() {
        bytes_.clear();
        begin_.assign(1, 0);
    }
    void push_back(std::string_view entry) {
        bytes_.append(entry);
        begin_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    }
    /// Puts entry before position (size() appends).
    void insert(std::size_t position, std::string_view entry) {
        const std::uint32_t at = begin_[position];
        bytes_.insert(at, entry);
        begin_.insert(begin_.begin() + static_cast<std::ptrdiff_t>(position), at);
        Shift(position + 1, static_cast<std::int64_t>(entry.size()));
    }
    /// Puts entry in place of the one at position.
    void replace(std::size_t position, std::string_view entry) {
        const std::uint32_t at = begin_[position];
        const std::uint32_t old = begin_[position + 1] - at;
        bytes_.replace(at, old, entry);
        Shift(position + 1, static_cast<std::int64_t>(entry.size()) - old);
    }
    void erase(std::size_t position) {
        const std::uint32_t at = begin_[position];
        const std::uint32_t old = begin_[position + 1] - at;
        bytes_.erase(at, old);
        begin_.erase(begin_.begin() + static_cast<std::ptrdiff_t>(position) + 1);
        Shift(position + 1, -static_cast<std::int64_t>(old));
    }
    /// The entries in the order order gives: entry i of the result is entry
    /// order[i] of this list.
    template <class Index>
    EntryList Reordered(const std::vector<Index>& order) const {
        EntryList out;
        out.reserve(order.size(), bytes_.size());
        for (Index i : order) out.push_back((*this)[static_cast<std::size_t>(i)]);
        return out;
    }

    std::vector<std::string> ToStrings() const { return {begin(), end()}; }

    friend bool operator==(const EntryList& a, const EntryList& b) {
        return a.begin_ == b.begin_ && a.bytes_ == b.bytes_;
    }
    friend bool operator==(const EntryList& a, const std::vector<std::string>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < b.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

private:
    void Shift(std::size_t from, std::int64_t by) {
        for (std::size_t i = from; i < begin_.size(); ++i)
            begin_[i] = static_cast<std::uint32_t>(static_cast<std::int64_t>(begin_[i]) + by);
    }

    std::string bytes_;
    std::vector<std::uint32_t> begin_ = {0};  // one more than entries: the end of the last
};

}  // namespace skarrow
