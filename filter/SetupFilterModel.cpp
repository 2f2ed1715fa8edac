#include "filter/SetupFilterModel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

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
    auto pick = [](const std::vector<std::string>& list,
                   std::optional<int> row) -> std::optional<std::string> {
        if (!row || *row < 0 || *row >= static_cast<int>(list.size())) return std::nullopt;
        return list[*row];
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
    if (editIndex >= 0 && editIndex < master_.Count()) edited = master_.At(editIndex);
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
        unwritten_.push_back({Change::kDelete, {}, master_.At(position)});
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

}  // namespace skarrow
