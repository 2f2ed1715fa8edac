/*
 * Tests MessageTable: the message-text slots numbered 1 to kMaxMessages, the rows and their
 * observer notices, the row limit, the sender list kept apart from the rows, and moving a row with
 * its text into another table. Recorder logs each observer call together with the row count at
 * that moment. That shows whether a notice comes before or after the count changes.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "check/MessageTable.h"

namespace skarrow {
namespace {

class Recorder : public MessageTableObserver {
public:
    std::vector<std::string> calls;
    const MessageTable* table = nullptr;
    void RowsAboutToReset() override { calls.push_back("about-reset " + Count()); }
    void RowsReset() override { calls.push_back("reset " + Count()); }
    void RowAboutToAppend(int r) override {
        calls.push_back("about-append " + std::to_string(r) + " " + Count());
    }
    void RowAppended(int r) override {
        calls.push_back("append " + std::to_string(r) + " " + Count());
    }
    void RowChanged(int r) override { calls.push_back("change " + std::to_string(r)); }

private:
    // The table is read at the moment of each call, so the table field must be set before the
    // observer is registered.
    std::string Count() const { return "rows=" + std::to_string(table->RowCount()); }
};

TEST(MessageTable, SlotsCoverMessageNumbersOneToLimit) {
    MessageTable table;
    table.SetSlot(1, "first");
    table.SetSlot(kMaxMessages, "last");
    EXPECT_EQ(table.Slot(1), "first");
    EXPECT_EQ(table.Slot(kMaxMessages), "last");
    // Slot 0 reads as empty but cannot be written. Slots -1 and kMaxMessages+1 throw on both
    // reading and writing.
    EXPECT_EQ(table.Slot(0), "");
    EXPECT_THROW(table.SetSlot(0, "x"), std::out_of_range);
    EXPECT_THROW(table.SetSlot(kMaxMessages + 1, "x"), std::out_of_range);
    EXPECT_THROW(table.Slot(-1), std::out_of_range);
    EXPECT_THROW(table.Slot(kMaxMessages + 1), std::out_of_range);

    const auto before = table.Generation();
    // ClearSlots empties every slot and changes Generation, which the tests compare only for
    // change.
    table.ClearSlots();
    EXPECT_EQ(table.Slot(kMaxMessages), "");
    EXPECT_NE(table.Generation(), before);
}

TEST(MessageTable, ObserverSeesEveryRowChangeInOrder) {
    MessageTable table;
    Recorder rec;
    rec.table = &table;
    table.SetObserver(&rec);

    MessageRow row;
    row.caption = "a";
    EXPECT_EQ(table.AppendRow(row), 0);
    // An equal SetRow and a repeated SetChecked with the same value send no notice. That is why
    // the expected list has three change entries: caption, tick and picture.
    table.SetRow(0, row);  // unchanged: no notice
    row.caption = "b";
    table.SetRow(0, row);
    table.SetChecked(0, true);
    table.SetChecked(0, true);
    table.SetPicture(0, kPictureDeleted);
    const auto before = table.Generation();
    // ClearRows sends about-reset while the row is still counted and reset once the count is zero;
    // afterwards row index 0 throws.
    table.ClearRows();
    EXPECT_NE(table.Generation(), before);

    const std::vector<std::string> expected = {
        "about-append 0 rows=0", "append 0 rows=1", "change 0", "change 0", "change 0",
        "about-reset rows=1",    "reset rows=0"};
    EXPECT_EQ(rec.calls, expected);
    EXPECT_THROW(table.SetChecked(0, true), std::out_of_range);
    EXPECT_THROW(table.Row(0), std::out_of_range);
}

TEST(MessageTable, HoldsAtMostLimitRows) {
    MessageTable table;
    for (int i = 0; i < kMaxMessages; ++i) table.AppendRow({});
    // Appending row kMaxMessages+1 throws length_error and leaves the count at the limit.
    EXPECT_THROW(table.AppendRow({}), std::length_error);
    EXPECT_EQ(table.RowCount(), kMaxMessages);
}

TEST(MessageTable, SendersAreSeparateFromRows) {
    MessageTable table;
    table.AppendRow({});
    table.AppendSender("a@b");
    table.SetSender(0, "c@d");
    // SetSender past the end of the sender list is ignored. ClearRows leaves the list alone; only
    // ClearSenders empties it.
    table.SetSender(5, "ignored");
    table.ClearRows();
    EXPECT_EQ(table.SenderCount(), 1);  // only a new check empties the senders
    EXPECT_EQ(table.Sender(0), "c@d");
    EXPECT_EQ(table.Sender(1), "");
    table.ClearSenders();
    EXPECT_EQ(table.SenderCount(), 0);
}

// A row made in one table and taken into another under another number reads
// as it did: slices of its text, its own texts, its sender value; the text
// leaves the first table, and the second's observer sees one append.
TEST(MessageTable, ARowTakenFromAnotherTableReadsAsItDid) {
    MessageTable made;
    made.SetSlot(7, "\r\nFrom: Ann <ann@mail.test>\r\nSubject: hi\r\n");
    const std::string_view text = made.Slot(7);
    const int r = made.AppendScannedRow(7);
    made.AppendSender(std::string_view());
    made.SetSender(0, text.substr(8, 19), 7);  // "Ann <ann@mail.test>"
    // Caption and subject are slices of slot 7's text. Offset 8 skips the leading CRLF and "From:
    // " to reach "Ann", and offset 38 skips the From line, its CRLF and "Subject: " to reach "hi".
    // The attachment and decoded subject are the row's own texts.
    made.UpdateRow(r, [&](StoredRow& row) {
        made.SetText(row, row.caption, text.substr(8, 3));
        made.SetText(row, row.subItems[kSubject], text.substr(38, 2));
        made.SetText(row, row.subItems[kAttachment], "No");
        made.SetText(row, row.decodedSubject, "decoded elsewhere");
        return true;
    });
    const MessageRow before = made.Row(r);

    MessageTable table;
    table.SetSlot(1, "another message");
    table.AppendRow(MessageRow{});
    table.AppendSender("someone@mail.test");
    Recorder recorder;
    recorder.table = &table;
    table.SetObserver(&recorder);
    // The row lands at index 1 under message number 2. Slot 7's text moves into slot 2, and the
    // observer sees one about-append/append pair.
    EXPECT_EQ(table.AppendRowFrom(made, r, 2), 1);
    EXPECT_EQ(table.Row(1), before);
    EXPECT_EQ(table.Row(1).caption, "Ann");
    EXPECT_EQ(table.Row(1).subItems[kSubject], "hi");
    EXPECT_EQ(table.Row(1).decodedSubject, "decoded elsewhere");
    EXPECT_EQ(table.Sender(1), "Ann <ann@mail.test>");
    EXPECT_EQ(table.Sender(0), "someone@mail.test");
    EXPECT_EQ(table.Slot(2), "\r\nFrom: Ann <ann@mail.test>\r\nSubject: hi\r\n");
    EXPECT_TRUE(made.Slot(7).empty());
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"about-append 1 rows=1", "append 1 rows=2"}));
    // A missing source row, or a message number past kMaxMessages, throws and adds no row, so the
    // count stays 2.
    EXPECT_THROW(table.AppendRowFrom(made, 5, 3), std::out_of_range);
    EXPECT_THROW(table.AppendRowFrom(made, r, kMaxMessages + 1), std::out_of_range);
    EXPECT_EQ(table.RowCount(), 2);
}

}  // namespace
}  // namespace skarrow
