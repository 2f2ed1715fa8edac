#include "filter/EntryCollator.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace skarrow {

struct EntryCollator::Impl {
    QCollator collator;
};

namespace {

// A C or POSIX locale has no collation of its own worth the name: use a fixed
// one, so that sorting and finding agree on every machine.
QLocale Usable(const QLocale& locale) {
    if (locale.language() == QLocale::C) return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString Latin1(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Latin-1 bytes widened into a reusable buffer: a comparison allocates
// nothing, which matters when a million entries are sorted or searched.
class Widened {
public:
    QStringView Of(std::string_view bytes) {
        if (buffer_.size() < bytes.size()) buffer_.resize(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            buffer_[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
        return QStringView(buffer_.data(), static_cast<qsizetype>(bytes.size()));
    }

private:
    std::vector<char16_t> buffer_;
};

// Below this share of misplaced entries the nearly-sorted path is cheaper
// than making a key for every entry.
constexpr std::size_t kMisplacedShare = 8;

}  // namespace

EntryCollator::EntryCollator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
}

EntryCollator EntryCollator::ForUserLocale() {
    auto impl = std::make_unique<Impl>();
    impl->collator = QCollator(Usable(QLocale::system()));
    impl->collator.setCaseSensitivity(Qt::CaseInsensitive);
    return EntryCollator(std::move(impl));
}

EntryCollator EntryCollator::ForLocale(const std::string& name) {
    auto impl = std::make_unique<Impl>();
    impl->collator = QCollator(Usable(QLocale(QString::fromStdString(name))));
    impl->collator.setCaseSensitivity(Qt::CaseInsensitive);
    return EntryCollator(std::move(impl));
}

EntryCollator::EntryCollator(const EntryCollator& other)
    : impl_(std::make_unique<Impl>(*other.impl_)) {
}

EntryCollator& EntryCollator::operator=(const EntryCollator& other) {
    if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}

EntryCollator::EntryCollator(EntryCollator&&) noexcept = default;
EntryCollator& EntryCollator::operator=(EntryCollator&&) noexcept = default;
EntryCollator::~EntryCollator() = default;

int EntryCollator::Compare(std::string_view a, std::string_view b) const {
    thread_local Widened left, right;
    return impl_->collator.compare(left.Of(a), right.Of(b));
}

namespace {

// Entries sorted by ICU collation keys that the program makes itself: all
// keys of a run of entries lie in one buffer, compared with memcmp. The
// keys of QCollator cost two allocations each and a compare through two
// pointers, which for millions of entries meant gigabytes and minutes.
// Runs of kRun entries are sorted each, then merged, with the key of each
// run's next entry made again as the merge reaches it, so the keys held at
// once stay those of one run.
class KeySorter {
public:
    // name: the locale as QCollator opens it ("en_US").
    explicit KeySorter(const std::string& name) {
        UErrorCode status = U_ZERO_ERROR;
        collator_ = ucol_open(name.c_str(), &status);
        if (U_FAILURE(status)) {
            if (collator_) ucol_close(collator_);
            collator_ = nullptr;
            return;
        }
        // QCollator's settings for a comparison without regard to case.
        status = U_ZERO_ERROR;
        ucol_setAttribute(collator_, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setAttribute(collator_, UCOL_STRENGTH, UCOL_SECONDARY, &status);
        ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        ucol_setAttribute(collator_, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        if (U_FAILURE(status)) {
            ucol_close(collator_);
            collator_ = nullptr;
        }
    }
    KeySorter(const KeySorter&) = delete;
    KeySorter& operator=(const KeySorter&) = delete;
    ~KeySorter() {
        if (collator_) ucol_close(collator_);
    }

    bool usable() const { return collator_ != nullptr; }

    // The positions of entries in ascending key order, equal keys by
    // position.
    std::vector<std::uint32_t> Order(const EntryList& entries) {
        const auto n = static_cast<std::uint32_t>(entries.size());
        std::vector<std::uint32_t> order(n);
        // A run's entries are sorted by the first eight bytes of their keys
        // as one number, and by the whole key only where those are equal.
        struct Item {
            std::uint64_t prefix;
            std::uint32_t at;
        };
        std::vector<Item> items;
        for (std::uint32_t begin = 0; begin < n; begin += kRun) {
            const std::uint32_t end = std::min(n, begin + kRun);
            keys_.clear();
            offsets_.clear();
            items.clear();
            for (std::uint32_t i = begin; i < end; ++i) {
                offsets_.push_back(static_cast<std::uint32_t>(keys_.size()));
                AppendKey(entries[i], keys_);
                items.push_back({Prefix(std::string_view(keys_).substr(offsets_.back())), i});
            }
            offsets_.push_back(static_cast<std::uint32_t>(keys_.size()));
            auto key = [&](std::uint32_t i) {
                const std::uint32_t from = offsets_[i - begin];
                return std::string_view(keys_.data() + from, offsets_[i - begin + 1] - from);
            };
            std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
                if (a.prefix != b.prefix) return a.prefix < b.prefix;
                const int c = key(a.at).compare(key(b.at));
                return c != 0 ? c < 0 : a.at < b.at;
            });
            for (std::uint32_t i = begin; i < end; ++i) order[i] = items[i - begin].at;
        }
        items = {};
        if (n <= kRun) return order;

        // Merge the runs: a heap of runs by the key of each one's next
        // entry, which lives in a buffer of its run, made again as the run
        // moves on.
        const std::uint32_t runs = (n + kRun - 1) / kRun;
        std::vector<std::string> headKey(runs);
        std::vector<std::uint64_t> headPrefix(runs);
        std::vector<std::uint32_t> headAt(runs);
        auto after = [&](std::uint32_t a, std::uint32_t b) {
            if (headPrefix[a] != headPrefix[b]) return headPrefix[a] > headPrefix[b];
            const int c = headKey[a].compare(headKey[b]);
            return c != 0 ? c > 0 : a > b;
        };
        std::vector<std::uint32_t> heap;
        auto load = [&](std::uint32_t run, std::uint32_t at) {
            headAt[run] = at;
            headKey[run].clear();
            AppendKey(entries[order[at]], headKey[run]);
            headPrefix[run] = Prefix(headKey[run]);
            heap.push_back(run);
            std::push_heap(heap.begin(), heap.end(), after);
        };
        for (std::uint32_t run = 0; run < runs; ++run) load(run, run * kRun);
        std::vector<std::uint32_t> merged;
        merged.reserve(n);
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), after);
            const std::uint32_t run = heap.back();
            heap.pop_back();
            const std::uint32_t at = headAt[run];
            merged.push_back(order[at]);
            if (at + 1 < std::min(n, (run + 1) * kRun)) load(run, at + 1);
        }
        return merged;
    }

private:
    static constexpr std::uint32_t kRun = 1u << 16;

    // The first eight bytes of key as a number that orders as they do.
    static std::uint64_t Prefix(std::string_view key) {
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i)
            prefix = (prefix << 8) | (i < key.size() ? static_cast<std::uint8_t>(key[i]) : 0u);
        return prefix;
    }

    // The key of entry appended to out, without its closing zero (a key
    // holds no other zero byte). An empty entry gets the empty key: QCollator
    // puts it before every other.
    void AppendKey(std::string_view entry, std::string& out) {
        if (entry.empty()) return;
        wide_.resize(entry.size());
        for (std::size_t i = 0; i < entry.size(); ++i)
            wide_[i] = static_cast<UChar>(static_cast<unsigned char>(entry[i]));
        if (key_.size() < entry.size() * 4 + 16) key_.resize(entry.size() * 4 + 16);
        for (;;) {
            const std::int32_t size =
                ucol_getSortKey(collator_, wide_.data(), static_cast<std::int32_t>(wide_.size()),
                                key_.data(), static_cast<std::int32_t>(key_.size()));
            if (size <= static_cast<std::int32_t>(key_.size())) {
                if (size > 1)
                    out.append(reinterpret_cast<const char*>(key_.data()),
                               static_cast<std::size_t>(size - 1));
                return;
            }
            key_.resize(static_cast<std::size_t>(size));
        }
    }

    UCollator* collator_ = nullptr;
    std::vector<UChar> wide_;
    std::vector<std::uint8_t> key_;
    std::string keys_;
    std::vector<std::uint32_t> offsets_;
};

}  // namespace

void EntryCollator::SortStable(EntryList& entries) const {
    const std::size_t n = entries.size();
    if (n < 2) return;
    // One pass: the entries in order (each not before the last one kept) stay
    // where they are; the others are taken out.
    std::vector<std::uint32_t> kept;
    std::vector<std::uint32_t> misplaced;
    kept.reserve(n);
    kept.push_back(0);
    for (std::uint32_t i = 1; i < n; ++i) {
        if (Compare(entries[kept.back()], entries[i]) <= 0) {
            kept.push_back(i);
        } else {
            misplaced.push_back(i);
            if (misplaced.size() > n / kMisplacedShare + 16) break;
        }
    }
    if (misplaced.empty()) return;

    // Order by collation, equal ones by their place in the list: that is
    // what a stable sort gives.
    auto before = [this, &entries](std::uint32_t a, std::uint32_t b) {
        const int c = Compare(entries[a], entries[b]);
        return c != 0 ? c < 0 : a < b;
    };
    if (kept.size() + misplaced.size() == n) {
        // Nearly sorted: sort the few taken out and merge them back.
        std::vector<std::uint32_t> order;
        std::stable_sort(misplaced.begin(), misplaced.end(), before);
        order.reserve(n);
        auto from = kept.begin();
        for (std::uint32_t m : misplaced) {
            auto at = std::lower_bound(from, kept.end(), m, before);
            order.insert(order.end(), from, at);
            order.push_back(m);
            from = at;
        }
        order.insert(order.end(), from, kept.end());
        entries = entries.Reordered(order);
        return;
    }
    kept = {};
    misplaced = {};

    // Any order: collation keys. They are ICU's, made here with the settings
    // QCollator uses; the order they give is checked against Compare, entry
    // by entry, so that a key that disagreed could never misplace an entry.
    KeySorter sorter(impl_->collator.locale().bcp47Name().replace(u'-', u'_').toStdString());
    if (sorter.usable()) {
        std::vector<std::uint32_t> order = sorter.Order(entries);
        bool agrees = true;
        for (std::size_t i = 1; i < n && agrees; ++i) agrees = before(order[i - 1], order[i]);
        if (agrees) {
            entries = entries.Reordered(order);
            return;
        }
    }
    // One QCollator key per entry, then the keys are compared.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(n);
    for (std::string_view entry : entries) keys.push_back(impl_->collator.sortKey(Latin1(entry)));
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    std::stable_sort(order.begin(), order.end(), [&keys](std::uint32_t a, std::uint32_t b) {
        return keys[a].compare(keys[b]) < 0;
    });
    keys = {};
    entries = entries.Reordered(order);
}

std::string EntryCollator::LocaleName() const {
    return impl_->collator.locale().name().toStdString();
}

}  // namespace skarrow
