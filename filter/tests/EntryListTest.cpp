#include "common/EntryList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skarrow {
namespace {

// Every edit of the one-buffer list against the same edits of a vector of
// strings: inserts, replacements and removals anywhere, empty entries and
// longer ones, so that each shift of the offsets behind an edit is checked.
TEST(EntryList, EditsMatchAVectorOfStrings) {
    unsigned x = 3;
    auto next = [&x] { return x = x * 1103515245u + 12345u; };
    auto text = [&next] { return std::string(next() % 9, static_cast<char>('a' + next() % 26)); };
    EntryList list{"first", "", "third"};
    std::vector<std::string> model{"first", "", "third"};
    for (int step = 0; step < 2000; ++step) {
        const std::size_t at = model.empty() ? 0 : next() % (model.size() + 1);
        switch (next() % 4) {
        case 0:
        case 1: {
            const std::string t = text();
            list.insert(at, t);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), t);
            break;
        }
        case 2:
            if (at < model.size()) {
                const std::string t = text();
                list.replace(at, t);
                model[at] = t;
            }
            break;
        default:
            if (at < model.size()) {
                list.erase(at);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            }
            break;
        }
        ASSERT_TRUE(list == model) << "after step " << step;
    }
    EXPECT_EQ(list.ToStrings(), model);
    std::vector<std::uint32_t> reversed;
    for (std::size_t i = model.size(); i-- > 0;) reversed.push_back(static_cast<std::uint32_t>(i));
    EXPECT_EQ(list.Reordered(reversed).ToStrings(),
              std::vector<std::string>(model.rbegin(), model.rend()));
}

}  // namespace
}  // namespace skarrow
