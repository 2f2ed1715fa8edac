#include "filter/EntryCollator.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <algorithm>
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

void EntryCollator::SortStable(std::vector<std::string>& entries) const {
    const std::size_t n = entries.size();
    if (n < 2) return;
    // One pass: the entries in order (each not before the last one kept) stay
    // where they are; the others are taken out.
    std::vector<std::size_t> kept;
    std::vector<std::size_t> misplaced;
    kept.reserve(n);
    kept.push_back(0);
    for (std::size_t i = 1; i < n; ++i) {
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
    auto before = [this, &entries](std::size_t a, std::size_t b) {
        const int c = Compare(entries[a], entries[b]);
        return c != 0 ? c < 0 : a < b;
    };
    std::vector<std::size_t> order;
    if (kept.size() + misplaced.size() == n) {
        // Nearly sorted: sort the few taken out and merge them back.
        std::stable_sort(misplaced.begin(), misplaced.end(), before);
        order.reserve(n);
        auto from = kept.begin();
        for (std::size_t m : misplaced) {
            auto at = std::lower_bound(from, kept.end(), m, before);
            order.insert(order.end(), from, at);
            order.push_back(m);
            from = at;
        }
        order.insert(order.end(), from, kept.end());
    } else {
        // Any order: one collation key per entry, then the keys are compared.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(n);
        for (const std::string& entry : entries) keys.push_back(impl_->collator.sortKey(Latin1(entry)));
        order.resize(n);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) {
            return keys[a].compare(keys[b]) < 0;
        });
    }
    std::vector<std::string> sorted;
    sorted.reserve(n);
    for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

std::string EntryCollator::LocaleName() const {
    return impl_->collator.locale().name().toStdString();
}

}  // namespace skarrow
