#include "filter/MasterList.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "filter/FilterListFile.h"

namespace skarrow {

MasterList::MasterList(EntryCollator collator) : collator_(std::move(collator)) {
}

void MasterList::Sort(std::vector<std::string>& entries, const EntryCollator& collator) {
    collator.SortStable(entries);
}

void MasterList::AddLearned(std::vector<std::string>& entries, const std::string& entry,
                            const EntryCollator& collator) {
    entries.push_back(entry);
    std::sort(entries.begin(), entries.end(),
              [&collator](const std::string& a, const std::string& b) {
                  const int order = collator.Compare(a, b);
                  return order != 0 ? order < 0 : a < b;
              });
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
}

bool MasterList::LearnIntoFile(const std::string& path, const std::string& entry,
                               const EntryCollator& collator, std::string* why,
                               std::chrono::milliseconds wait) {
    FilterListLock lock;
    if (!lock.Acquire(path, wait)) return false;
    auto entries = ReadFilterListFile(path, why);
    if (!entries) return false;
    AddLearned(*entries, entry, collator);
    return WriteFilterListFile(path, *entries);
}

int MasterList::Add(const std::string& entry) {
    auto at = std::upper_bound(
        entries_.begin(), entries_.end(), entry,
        [this](const std::string& a, const std::string& b) { return collator_.Compare(a, b) < 0; });
    at = entries_.insert(at, entry);
    Changed();
    return static_cast<int>(at - entries_.begin());
}

int MasterList::Find(const std::string& entry) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (collator_.Compare(entries_[i], entry) == 0) return static_cast<int>(i);
    }
    return -1;
}

void MasterList::Replace(int position, const std::string& entry) {
    if (position >= 0 && position < Count()) {
        entries_[position] = entry;
    } else {
        entries_.push_back(entry);
    }
    Changed();
}

void MasterList::Delete(int position) {
    if (position < 0 || position >= Count()) return;
    entries_.erase(entries_.begin() + position);
    Changed();
}

void MasterList::Assign(std::vector<std::string> entries) {
    Sort(entries, collator_);
    entries_ = std::move(entries);
    Changed();
}

bool MasterList::LoadFromFile(const std::string& path, std::string* why) {
    auto bytes = ReadFilterListBytes(path, why);
    if (!bytes) return false;
    const std::size_t hash = std::hash<std::string_view>{}(*bytes);
    if (hash == loadedHash_ && path == loadedPath_ && generation_ == loadedGeneration_) return true;
    Assign(ParseFilterList(*bytes));
    loadedPath_ = path;
    loadedHash_ = hash;
    loadedGeneration_ = generation_;
    return true;
}

}  // namespace skarrow
