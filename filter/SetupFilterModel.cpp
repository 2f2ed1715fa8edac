#include "filter/SetupFilterModel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "filter/FilterListFile.h"
#include "filter/FilterTexts.h"
#include "settings/StoreLayout.h"
#include "settings/StoredOptions.h"

namespace skarrow {

namespace {

Status Failed(std::string_view format, const std::string& path,
                    const std::string& reason = {}) {
    std::string message = texts::WithPath(format, path);
    if (!reason.empty()) message += ": " + reason;
    return Status::Error(std::move(message));
}

}  // namespace

SetupFilterModel::SetupFilterModel(SettingsStore& store, EntryCollator collator)
    : store_(store), master_(std::move(collator)) {
}

// --- Options ---------------------------------------------------------------

void SetupFilterModel::LoadOptions() {
    auto opened = store_.OpenKey(layout::kOptionsKey, true);
    if (!opened) return;
    StoreKey& key = opened.value();
    if (!ReadStoredOptions(key, options_)) return;

    // The window keeps Lines in the store as it shows it: 15 written when
    // absent, a value out of bounds written back brought in. One of another
    // type is left as it is.
    auto hasLines = key.ValueExists(options::kLines.name);
    if (!hasLines) return;
    if (!hasLines.value()) {
        WriteStoredOption(key, options::kLines, options::kLines.defaultValue);
        return;
    }
    if (auto stored = key.ReadInteger(options::kLines.name);
        stored && !options::kLines.Holds(stored.value())) {
        WriteStoredOption(key, options::kLines, options_.lines);
    }
}

template <typename Option, typename Value>
Status SetupFilterModel::Store(const Option& option, Value value) {
    auto opened = store_.OpenKey(layout::kOptionsKey, true);
    if (!opened) return opened.status();
    return WriteStoredOption(opened.value(), option, value);
}

Status SetupFilterModel::SetTimeoutSeconds(int seconds) {
    options_.timeoutSeconds = options::kTimeout.Clamp(seconds);
    return Store(options::kTimeout, options_.timeoutSeconds);
}

Status SetupFilterModel::SetDecodeHeaders(bool on) {
    options_.decodeHeaders = on;
    return Store(options::kDecodeHeaders, on);
}

Status SetupFilterModel::SetMatchDecoded(bool on) {
    options_.matchDecoded = on;
    return Store(options::kMatchDecoded, on);
}

Status SetupFilterModel::SetUseFilter(bool on) {
    options_.useFilter = on;
    return Store(options::kUseFilter, on);
}

Status SetupFilterModel::SetCheckInterval(int minutes) {
    options_.checkInterval = options::kCheckInterval.Clamp(minutes);
    return Store(options::kCheckInterval, options_.checkInterval);
}

Status SetupFilterModel::SetLearn(bool on) {
    options_.learn = on;
    return Store(options::kLearn, on);
}

Status SetupFilterModel::SetNoConfirmation(bool on) {
    options_.noConfirmation = on;
    return Store(options::kNoConfirmation, on);
}

Status SetupFilterModel::SetLearnedFilter(bool on) {
    options_.learnedFilter = on;
    return Store(options::kLearnedFilter, on);
}

Status SetupFilterModel::SetLearnedThreshold(int hundredths) {
    options_.learnedThreshold = options::kLearnedThreshold.Clamp(hundredths);
    return Store(options::kLearnedThreshold, options_.learnedThreshold);
}

Status SetupFilterModel::SetLines(int lines) {
    options_.lines = options::kLines.Clamp(lines);
    return Store(options::kLines, options_.lines);
}

// --- The lists ---------------------------------------------------------------

std::string SetupFilterModel::FilterListFile() const {
    return FilterListPath(workDir_);
}

bool SetupFilterModel::LoadMasterList() {
    if (!master_.LoadFromFile(FilterListFile(), &refused_)) return false;
    unwritten_.clear();
    return true;
}

std::string SetupFilterModel::Refusal() const {
    if (refused_.empty()) return {};
    return Failed(texts::kCannotOpenFile, FilterListFile(), refused_).message();
}

Status SetupFilterModel::ReloadFilterList() {
    ++listsGeneration_;
    spamers_.clear();
    friends_.clear();
    const std::string path = FilterListFile();
    if (!master_.LoadFromFile(path, &refused_)) return Failed(texts::kCannotOpenFile, path, refused_);
    unwritten_.clear();
    // An empty line is shown as an (empty) block entry, so the user can see
    // it and delete it; the spam decision skips it.
    for (const std::string_view entry : master_.Entries()) {
        (!entry.empty() && entry[0] == '*' ? friends_ : spamers_).push_back(entry);
    }
    spamers_.shrink_to_fit();
    friends_.shrink_to_fit();
    return {};
}

Status SetupFilterModel::WriteMasterList() {
    const std::string path = FilterListFile();
    // A list that was refused (a file too large, say) holds entries the
    // master list never saw: writing would lose them.
    if (!refused_.empty()) return Failed(texts::kCannotCreateFile, path, refused_);
    FilterListLock lock;
    if (!lock.Acquire(path)) return Failed(texts::kCannotCreateFile, path);
    std::string why;
    auto file = ReadFilterListFile(path, &why);
    if (!file && !why.empty()) return Failed(texts::kCannotCreateFile, path, why);
    struct stat st {};
    const bool missing = !file && ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
    // A file that is there but cannot be read may hold what others learned.
    if (!file && !missing) return Failed(texts::kCannotCreateFile, path);
    bool written = false;
    if (missing) {
        written = WriteFilterListFile(path, master_.Entries());
    } else {
        MasterList current(master_.collator());
        current.Assign(std::move(*file));
        ApplyChanges(current);
        written = WriteFilterListFile(path, current.Entries());
    }
    if (!written) return Failed(texts::kCannotCreateFile, path);
    unwritten_.clear();
    return {};
}

void SetupFilterModel::ApplyChanges(MasterList& list) const {
    for (const Change& change : unwritten_) {
        switch (change.kind) {
        case Change::kAdd:
            list.Add(change.text);
            break;
        case Change::kEdit:
            list.Replace(change.entry ? list.Find(*change.entry) : -1, change.text);
            break;
        case Change::kDelete:
            list.Delete(list.Find(*change.entry));
            break;
        }
    }
}

// --- Commands --------------------------------------------------------------

std::optional<std::string> SetupFilterModel::SelectedEntry(std::optional<int> spamersRow,
                                                           std::optional<int> friendsRow) const {
    auto pick = [](const EntryList& list, std::optional<int> row) -> std::optional<std::string> {
        if (!row || *row < 0 || *row >= static_cast<int>(list.size())) return std::nullopt;
        return std::string(list[static_cast<std::size_t>(*row)]);
    };
    if (auto friendEntry = pick(friends_, friendsRow)) return friendEntry;
    return pick(spamers_, spamersRow);
}

void SetupFilterModel::AddEntry(const std::string& text) {
    master_.Add(text);
    unwritten_.push_back({Change::kAdd, text, std::nullopt});
}

void SetupFilterModel::EditEntry(int editIndex, const std::string& text) {
    std::optional<std::string> edited;
    if (editIndex >= 0 && editIndex < master_.Count()) edited = std::string(master_.At(editIndex));
    master_.Replace(editIndex, text);
    unwritten_.push_back({Change::kEdit, text, std::move(edited)});
}

Status SetupFilterModel::FinishAdd() {
    if (auto st = WriteMasterList(); !st) return st;
    return ReloadFilterList();
}

Status SetupFilterModel::FinishEdit() {
    if (auto st = WriteMasterList(); !st) return st;
    return ReloadFilterList();
}

Status SetupFilterModel::DeleteEntry(const std::string& entry) {
    const int position = master_.Find(entry);
    if (position >= 0) {
        unwritten_.push_back({Change::kDelete, {}, std::string(master_.At(position))});
        master_.Delete(position);
    }
    if (auto st = WriteMasterList(); !st) return st;
    return ReloadFilterList();
}

Status SetupFilterModel::Close() {
    return WriteMasterList();
}

bool SetupFilterModel::LearnSender(const std::string& entry) {
    const std::string path = FilterListFile();
    if (!MasterList::LearnIntoFile(path, entry, master_.collator(), &refused_)) return false;
    return ReloadFilterList().ok();
}

LearnedMail* SetupFilterModel::Learned() {
    if (!learned_ || learnedDir_ != workDir_) {
        learned_ = std::make_unique<LearnedMail>(workDir_.empty() ? std::string(".") : workDir_);
        learnedDir_ = workDir_;
    }
    return learned_.get();
}

}  // namespace skarrow
