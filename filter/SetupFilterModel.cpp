#include "filter/SetupFilterModel.h"

#include <algorithm>

#include "filter/FilterListFile.h"
#include "filter/FilterTexts.h"
#include "settings/StoreLayout.h"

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

int SetupFilterModel::ClampLines(int lines) {
    return std::clamp(lines, kMinLines, kMaxLines);
}

void SetupFilterModel::LoadOptions() {
    auto options = store_.OpenKey(layout::kOptionsKey, true);
    if (!options) return;
    StoreKey& key = options.value();
    LoadTimeout(key);
    LoadDecodingOptions(key);

    // Each stored flag can only turn its option on; "Do not preview messages"
    // is on already.
    struct Flag {
        std::string_view name;
        bool* state;
    };
    for (const Flag& flag :
         {Flag{layout::kNoConfirmation, &noConfirmation_}, Flag{layout::kUseFilter, &useFilter_},
          Flag{layout::kLearn, &learn_}}) {
        auto exists = key.ValueExists(flag.name);
        if (!exists) return;
        if (exists.value()) *flag.state = true;
    }

    // An interval of the wrong type or out of range is read as off or brought
    // into range; it is never written here.
    if (auto interval = key.ReadInteger(layout::kCheckInterval)) {
        checkInterval_ = std::clamp<int>(interval.value(), 0, kMaxCheckInterval);
    }

    auto hasLines = key.ValueExists(layout::kLines);
    if (!hasLines) return;
    if (hasLines.value()) {
        auto stored = key.ReadInteger(layout::kLines);
        if (!stored) return;  // a string-typed Lines leaves the field as it is
        const int lines = ClampLines(stored.value());
        lines_ = lines;
        if (lines != stored.value()) key.WriteInteger(layout::kLines, lines);
        return;
    }
    if (!key.WriteInteger(layout::kLines, kDefaultLines)) return;
    if (auto stored = key.ReadInteger(layout::kLines)) lines_ = ClampLines(stored.value());
}

void SetupFilterModel::LoadTimeout(StoreKey& key) {
    // Absent or not an integer: the default holds, and nothing is written.
    if (auto stored = key.ReadInteger(layout::kTimeout))
        timeoutSeconds_ = std::clamp<int>(stored.value(), kMinTimeoutSeconds, kMaxTimeoutSeconds);
}

Status SetupFilterModel::SetTimeoutSeconds(int seconds) {
    timeoutSeconds_ = std::clamp(seconds, kMinTimeoutSeconds, kMaxTimeoutSeconds);
    auto options = store_.OpenKey(layout::kOptionsKey, true);
    if (!options) return options.status();
    return options.value().WriteInteger(layout::kTimeout, timeoutSeconds_);
}

void SetupFilterModel::LoadDecodingOptions(const StoreKey& key) {
    // Only an explicit "0" turns decoding off; a store failure keeps it on.
    if (auto decode = key.ReadString(layout::kDecodeHeaders))
        decodeHeaders_ = decode.value() != layout::kFlagOff;
    if (auto match = key.ValueExists(layout::kMatchDecoded); match && match.value())
        matchDecoded_ = true;
}

Status SetupFilterModel::SetDecodeHeaders(bool on) {
    decodeHeaders_ = on;
    auto options = store_.OpenKey(layout::kOptionsKey, true);
    if (!options) return options.status();
    return options.value().WriteString(layout::kDecodeHeaders,
                                       on ? layout::kFlagOn : layout::kFlagOff);
}

Status SetupFilterModel::SetMatchDecoded(bool on) {
    matchDecoded_ = on;
    return StoreFlag(layout::kMatchDecoded, on);
}

Status SetupFilterModel::StoreFlag(std::string_view name, bool on) {
    auto options = store_.OpenKey(layout::kOptionsKey, true);
    if (!options) return options.status();
    return on ? options.value().WriteString(name, layout::kFlagOn)
              : options.value().DeleteValue(name);
}

Status SetupFilterModel::SetUseFilter(bool on) {
    useFilter_ = on;
    return StoreFlag(layout::kUseFilter, on);
}

Status SetupFilterModel::SetCheckInterval(int minutes) {
    checkInterval_ = std::clamp(minutes, 0, kMaxCheckInterval);
    auto options = store_.OpenKey(layout::kOptionsKey, true);
    if (!options) return options.status();
    return checkInterval_ == 0
               ? options.value().DeleteValue(layout::kCheckInterval)
               : options.value().WriteInteger(layout::kCheckInterval, checkInterval_);
}

Status SetupFilterModel::SetLearn(bool on) {
    learn_ = on;
    return StoreFlag(layout::kLearn, on);
}

Status SetupFilterModel::SetNoConfirmation(bool on) {
    noConfirmation_ = on;
    return StoreFlag(layout::kNoConfirmation, on);
}

Status SetupFilterModel::SetLines(int lines) {
    lines_ = ClampLines(lines);
    auto options = store_.OpenKey(layout::kOptionsKey, true);
    if (!options) return options.status();
    return options.value().WriteInteger(layout::kLines, lines_);
}

// --- The lists ---------------------------------------------------------------

std::string SetupFilterModel::FilterListFile() const {
    return FilterListPath(workDir_);
}

bool SetupFilterModel::LoadMasterList() {
    return master_.LoadFromFile(FilterListFile(), &refused_);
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
    // An empty line is shown as an (empty) block entry, so the user can see
    // it and delete it; the spam decision skips it.
    for (const std::string& entry : master_.Entries()) {
        (!entry.empty() && entry[0] == '*' ? friends_ : spamers_).push_back(entry);
    }
    return {};
}

Status SetupFilterModel::WriteMasterList() {
    const std::string path = FilterListFile();
    // A list that was refused (a file too large, say) holds entries the
    // master list never saw: writing would lose them.
    if (!refused_.empty()) return Failed(texts::kCannotCreateFile, path, refused_);
    if (!WriteFilterListFile(path, master_.Entries()))
        return Failed(texts::kCannotCreateFile, path);
    return {};
}

// --- Commands --------------------------------------------------------------

std::optional<std::string> SetupFilterModel::SelectedEntry(std::optional<int> spamersRow,
                                                           std::optional<int> friendsRow) const {
    auto pick = [](const std::vector<std::string>& list,
                   std::optional<int> row) -> std::optional<std::string> {
        if (!row || *row < 0 || *row >= static_cast<int>(list.size())) return std::nullopt;
        return list[*row];
    };
    if (auto friendEntry = pick(friends_, friendsRow)) return friendEntry;
    return pick(spamers_, spamersRow);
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
    master_.Delete(master_.Find(entry));
    if (auto st = WriteMasterList(); !st) return st;
    return ReloadFilterList();
}

Status SetupFilterModel::Close() {
    return WriteMasterList();
}

bool SetupFilterModel::LearnSender(const std::string& entry) {
    const std::string path = FilterListFile();
    auto file = ReadFilterListFile(path, &refused_);
    if (!file) return false;
    std::vector<std::string>& list = *file;
    MasterList::AddLearned(list, entry, master_.collator());
    if (!WriteFilterListFile(path, list)) return false;
    if (!master_.LoadFromFile(path, &refused_)) return false;
    return ReloadFilterList().ok();
}

}  // namespace skarrow
