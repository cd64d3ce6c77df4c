// The keys a real backend holds for the keyboard buffer: all of a paste up
// to 4,096, in the order typed, handed over as the buffer makes room; more
// are dropped, and a key typed once the flood is worked off is taken again.
#include "pc/pending_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/backend.h"
#include "pc/private/machine_state.h"

namespace {

// What the program reads: every key in the keyboard buffer, oldest first.
std::vector<unsigned> Read_Buffer() {
    std::vector<unsigned> read;
    std::uint8_t character = 0, scan = 0;
    while (pc::internal::Keyboard_Pop(character, scan)) read.push_back(scan * 256u + character);
    return read;
}

TEST(Pending_Keys, AFloodKeepsTheFirst4096InOrderAndTheRestIsDropped) {
    pc::internal::Reset_Keyboard();
    pc::Pending_Keys keys;
    constexpr unsigned Typed = 5000;
    unsigned added = 0;
    for (unsigned i = 0; i < Typed; ++i)
        if (keys.Add(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8))) ++added;
    EXPECT_EQ(added, pc::Max_Pending_Keys);
    EXPECT_EQ(keys.Size(), 4096u);

    // The buffer takes 16 at a time; a full one takes none and the keys wait.
    ASSERT_TRUE(keys.Hand_Over());
    EXPECT_TRUE(pc::Keyboard_Full());
    EXPECT_EQ(keys.Size(), 4096u - 16);
    EXPECT_FALSE(keys.Hand_Over());
    EXPECT_EQ(keys.Size(), 4096u - 16);

    std::vector<unsigned> read = Read_Buffer();
    while (keys.Hand_Over()) {
        const std::vector<unsigned> more = Read_Buffer();
        read.insert(read.end(), more.begin(), more.end());
    }
    ASSERT_EQ(read.size(), 4096u);
    for (unsigned i = 0; i < read.size(); ++i) ASSERT_EQ(read[i], i) << "key " << i;
    EXPECT_EQ(keys.Size(), 0u);

    // Worked off: the next key is taken and handed over.
    EXPECT_TRUE(keys.Add('a', 0x1E));
    EXPECT_TRUE(keys.Hand_Over());
    EXPECT_EQ(Read_Buffer(), std::vector<unsigned>{0x1E00u + 'a'});
}

TEST(Pending_Keys, ClearDropsWhatWaitsAndLeavesTheBufferAsItIs) {
    pc::internal::Reset_Keyboard();
    pc::Pending_Keys keys;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(keys.Add('x', 0x2D));
    ASSERT_TRUE(keys.Hand_Over());
    keys.Clear();
    EXPECT_EQ(keys.Size(), 0u);
    EXPECT_FALSE(keys.Hand_Over());
    EXPECT_EQ(Read_Buffer().size(), 16u);
}

}  // namespace
