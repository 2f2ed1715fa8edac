#pragma once
// The state and the commands of the Setup Filter window without the window:
// the master list, the Spamers and Friends lists derived from it, the four
// options and their storage. The window reads its controls, calls these and
// shows what they return; the check engine reads it as FilterSettings. The
// options' names, defaults and bounds are the engine's (check/CheckOptions.h).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Status.h"
#include "check/FilterSettings.h"
#include "check/LearnedMail.h"
#include "filter/MasterList.h"
#include "settings/SettingsStore.h"

namespace skarrow {

class SetupFilterModel : public FilterSettings {
public:
    /// store must outlive the model.
    explicit SetupFilterModel(SettingsStore& store,
                              EntryCollator collator = EntryCollator::ForUserLocale());

    // --- Options -----------------------------------------------------------

    /// Reads the options as the window does when it is created: opens Options
    /// (creating it), turns on each flag that is stored, takes Lines (a value
    /// outside 1 to 30 is brought to the nearer bound and stored) or stores 15.
    /// Nothing is ever turned off here. A store failure ends that step and the
    /// ones after it; the options keep their state.
    void LoadOptions();

    CheckOptions Options() const override { return options_; }
    bool UseFilter() const { return options_.useFilter; }
    bool Learn() const { return options_.learn; }
    bool NoConfirmation() const { return options_.noConfirmation; }
    int Lines() const { return options_.lines; }
    bool DecodeHeaders() const { return options_.decodeHeaders; }
    bool MatchDecoded() const { return options_.matchDecoded; }

    /// Set the option and store it at once ("1" written when on, the value
    /// deleted when off). The state changes even when storing fails; the
    /// failure is returned.
    Status SetUseFilter(bool on);
    Status SetLearn(bool on);
    Status SetNoConfirmation(bool on);
    /// "Show decoded sender and subject": on by default, so off is stored as
    /// DecodeHeaders = "0" and on as "1"; a store without the value means on.
    Status SetDecodeHeaders(bool on);
    /// "Match decoded text too": stored like the other flags.
    Status SetMatchDecoded(bool on);
    /// Sets the line count brought into its bounds and stores it as Lines.
    Status SetLines(int lines);

    /// "Server timeout": the stored Timeout brought into its bounds, the
    /// default while none is stored.
    int TimeoutSeconds() const { return options_.timeoutSeconds; }
    /// Sets it brought into its bounds and stores it as Timeout.
    Status SetTimeoutSeconds(int seconds);
    /// Minutes between timed checks, 0 when they are off (option CheckInterval).
    int CheckInterval() const { return options_.checkInterval; }
    /// Sets the interval brought into its bounds and stores it (0 removes the
    /// value).
    Status SetCheckInterval(int minutes);

    /// "Also tick mail like the spam I deleted": on by default, stored as
    /// LearnedFilter = "1" or "0".
    bool LearnedFilter() const { return options_.learnedFilter; }
    Status SetLearnedFilter(bool on);
    /// The learned score that ticks a row, in hundredths (LearnedThreshold).
    int LearnedThreshold() const { return options_.learnedThreshold; }
    /// Sets it brought into its bounds and stores it.
    Status SetLearnedThreshold(int hundredths);

    // --- The lists -------------------------------------------------------

    /// The folder of the filter list file (as the main window last read it).
    void SetWorkDir(const std::string& workDir) {
        if (workDir != workDir_) refused_.clear();
        workDir_ = workDir;
    }
    const std::string& WorkDir() const { return workDir_; }
    /// The filter list file's path.
    std::string FilterListFile() const;

    MasterList& Master() { return master_; }
    const MasterList& Master() const { return master_; }
    const EntryList& Entries() const override { return master_.Entries(); }
    std::uint64_t EntriesGeneration() const override { return master_.Generation(); }
    /// The block entries, in master-list order.
    const EntryList& Spamers() const { return spamers_; }
    /// The friend entries ("*" first), in master-list order.
    const EntryList& Friends() const { return friends_; }
    /// Bumps whenever Spamers() and Friends() are rebuilt.
    std::uint64_t ListsGeneration() const { return listsGeneration_; }

    /// Loads the master list from the file (for the main window's activation).
    /// False when it cannot be read; the list keeps what it held.
    bool LoadMasterList();
    /// When the last load refused the file (not a regular file, too large):
    /// "Cannot open file <path>: <reason>"; else empty. While it is refused the
    /// master list is never written over it.
    std::string Refusal() const;
    /// Empties both visible lists, loads the master list from the file and
    /// splits it: "*" first goes to Friends, everything else (an empty line
    /// too) to Spamers. Fails with "Cannot open file <path>" (followed by ": "
    /// and the reason when the file was refused), the visible lists then empty
    /// and the master list unchanged.
    Status ReloadFilterList();
    /// Writes the master list to the file: under the list's lock the file is
    /// read again and the changes made here since the master list was loaded
    /// (adds, edits, deletes) are applied to what it holds, so that what
    /// another writer learned meanwhile stays; a missing file gets the master
    /// list as it stands. Fails with "Cannot create file <path>" when the lock
    /// is not had in time or the file cannot be read or written, and without
    /// writing while the file is refused (": " and the reason follow).
    Status WriteMasterList();

    // --- Commands --------------------------------------------------------

    /// The entry Edit and Delete act on: the Friends list's selection wins over
    /// the Spamers list's; nothing without a selection (or an index outside
    /// its list).
    std::optional<std::string> SelectedEntry(std::optional<int> spamersRow,
                                             std::optional<int> friendsRow) const;

    /// The dialog's OK in "Add Item": inserts text at its sorted place.
    void AddEntry(const std::string& text);
    /// The dialog's OK in "Edit Item": replaces the entry at editIndex (-1
    /// appends).
    void EditEntry(int editIndex, const std::string& text);
    /// Where Edit finds entry in the master list (the dialog's EditIndex), or -1.
    int FindEntry(const std::string& entry) const { return master_.Find(entry); }

    /// After an accepted Add: write the file, then reload. Failures are
    /// returned for the record; the window shows none of them.
    Status FinishAdd();
    /// After an accepted Edit: write the file, then reload; the failure is shown.
    Status FinishEdit();
    /// Delete after the user said yes: find entry, delete it at the found
    /// position (nothing when not found), write the file, reload.
    Status DeleteEntry(const std::string& entry);
    /// Closing the window by any means: writes the master list.
    Status Close();

    /// Learns one sender entry into the file and reloads (see FilterSettings).
    bool LearnSender(const std::string& entry) override;
    /// The learned filter whose counts lie in the work folder.
    LearnedMail* Learned() override;

private:
    // A change of the master list that has not reached the file yet. It is
    // applied again to the file as read under the lock: an edit or delete to
    // the first entry equal to `entry` without regard to case, as Find finds.
    struct Change {
        enum Kind { kAdd, kEdit, kDelete } kind;
        std::string text;                  // added or new text
        std::optional<std::string> entry;  // the entry edited or deleted
    };
    void ApplyChanges(MasterList& list) const;

    template <typename Option, typename Value>
    Status Store(const Option& option, Value value);

    SettingsStore& store_;
    MasterList master_;
    std::vector<Change> unwritten_;
    EntryList spamers_;
    EntryList friends_;
    std::uint64_t listsGeneration_ = 0;
    std::string workDir_;
    std::string refused_;  // why the last load refused the file, or empty
    std::unique_ptr<LearnedMail> learned_;
    std::string learnedDir_;  // the work folder learned_ was made for
    CheckOptions options_;
};

}  // namespace skarrow
