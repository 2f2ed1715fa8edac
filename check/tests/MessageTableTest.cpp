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
    std::string Count() const { return "rows=" + std::to_string(table->RowCount()); }
};

TEST(MessageTable, SlotsCoverMessageNumbersOneToLimit) {
    MessageTable table;
    table.SetSlot(1, "first");
    table.SetSlot(kMaxMessages, "last");
    EXPECT_EQ(table.Slot(1), "first");
    EXPECT_EQ(table.Slot(kMaxMessages), "last");
    EXPECT_EQ(table.Slot(0), "");
    EXPECT_THROW(table.SetSlot(0, "x"), std::out_of_range);
    EXPECT_THROW(table.SetSlot(kMaxMessages + 1, "x"), std::out_of_range);
    EXPECT_THROW(table.Slot(-1), std::out_of_range);
    EXPECT_THROW(table.Slot(kMaxMessages + 1), std::out_of_range);

    const auto before = table.Generation();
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
    table.SetRow(0, row);  // unchanged: no notice
    row.caption = "b";
    table.SetRow(0, row);
    table.SetChecked(0, true);
    table.SetChecked(0, true);
    table.SetPicture(0, kPictureDeleted);
    const auto before = table.Generation();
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
    EXPECT_THROW(table.AppendRow({}), std::length_error);
    EXPECT_EQ(table.RowCount(), kMaxMessages);
}

TEST(MessageTable, SendersAreSeparateFromRows) {
    MessageTable table;
    table.AppendRow({});
    table.AppendSender("a@b");
    table.SetSender(0, "c@d");
    table.SetSender(5, "ignored");
    table.ClearRows();
    EXPECT_EQ(table.SenderCount(), 1);  // only a new check empties the senders
    EXPECT_EQ(table.Sender(0), "c@d");
    EXPECT_EQ(table.Sender(1), "");
    table.ClearSenders();
    EXPECT_EQ(table.SenderCount(), 0);
}

}  // namespace
}  // namespace skarrow
