#include "filter/EntryCollator.h"

#include <QCollator>
#include <QLocale>
#include <QString>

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
    return impl_->collator.compare(Latin1(a), Latin1(b));
}

std::string EntryCollator::LocaleName() const {
    return impl_->collator.locale().name().toStdString();
}

}  // namespace skarrow
