// The device memory map as data: its blocks are consistent and found by name and address.
#include "engine/memory_map.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/memory_images.h"

namespace tvm {
namespace {

// Each pair is compared once, since j starts past i. Tables of variable length are skipped on both
// sides because their stored range is empty and says nothing about where they really end.
TEST(MemoryMapTest, FixedBlocksOfOneTypeNeverOverlapWithinASpace) {
  const auto blocks = MemoryBlocks();
  for (size_t i = 0; i < blocks.size(); ++i) {
    const MemoryBlock& a = blocks[i];
    if (a.VariableLength()) continue;
    for (size_t j = i + 1; j < blocks.size(); ++j) {
      const MemoryBlock& b = blocks[j];
      if (b.VariableLength() || a.type != b.type || a.space != b.space) continue;
      // Both ends are inclusive, so neighbours need a strict comparison: 0..13 and 14..223 pass
      // because 13 < 14, while two blocks sharing address 13 would fail.
      EXPECT_TRUE(a.range.last < b.range.first || b.range.last < a.range.first)
          << a.name << " and " << b.name << " of type " << int{a.type};
    }
  }
}

TEST(MemoryMapTest, EveryFixedBlockIsAsLargeAsItsRecordsAndNamesAreUniquePerType) {
  std::set<std::pair<int, std::string>> names;
  for (const MemoryBlock& block : MemoryBlocks()) {
    // The key pairs type with name, so different types may reuse a name such as TypeByte. A repeat
    // within one type makes insert return false, and FindBlock could then reach only one of the
    // two.
    EXPECT_TRUE(names.insert({block.type, std::string(block.name)}).second)
        << block.name << " twice for type " << int{block.type};
    EXPECT_GT(block.recordSize, 0) << block.name;
    if (block.VariableLength()) {
      EXPECT_FALSE(block.boundsFrom.empty()) << block.name;
      // An empty range {first, first - 1} has size 0: 3070..3069 gives 3069 - 3070 + 1 = 0.
      EXPECT_EQ(block.range.size(), 0) << block.name;
      continue;
    }
    // A range of 32..227 is 196 bytes, which four records of 49 fill exactly without a header.
    EXPECT_EQ(block.range.size(), block.headerSize + block.recordSize * block.recordCount)
        << block.name << " of type " << int{block.type};
  }
}

// Image offsets equal device addresses, so a block reaching past the array would make a transfer
// run outside it. The last address is inclusive and must stay strictly below the size.
TEST(MemoryMapTest, ParamBlocksFitTheLocalImages) {
  for (const MemoryBlock& block : MemoryBlocks()) {
    if (block.space != MemorySpace::kParam) continue;
    if (block.type == kTypeZ90) {
      EXPECT_LT(block.range.last, kParamImageSize) << block.name;
    }
    if (block.type == kTypeGsm) {
      EXPECT_LT(block.range.last, kGsmImageSize) << block.name;
    }
  }
}

TEST(MemoryMapTest, BlocksAreFoundByNameAndByAddress) {
  struct Case {
    uint8_t type;
    MemorySpace space;
    int32_t address;
    const char* name;  // null: no block there
  };
  // Several cases sit on an edge: 2879 ends SmsTexts and 2880 is already outside, while 176 starts
  // ZoneGroupTypes on one zone controller and lies just past its end, 175, on the other.
  const Case cases[] = {
      {kTypeZ90, MemorySpace::kParam, 0, "SensorTypes"},
      {kTypeZ90, MemorySpace::kParam, 248, "EventRingStart"},
      {kTypeZ90, MemorySpace::kParam, 255, "MemorySizeCode"},
      {kTypeZ90, MemorySpace::kParam, 40, nullptr},   // not interpreted
      {kTypeZ90, MemorySpace::kParam, 560, nullptr},  // not interpreted
      {kTypeZ90, MemorySpace::kParam, 574, "ReactionIndex"},
      {kTypeZ90, MemorySpace::kParam, 1023, "ReactionProgram"},
      {kTypeZ90, MemorySpace::kState, 121, "StatusWord"},
      {kTypeZ90, MemorySpace::kReg, 16, "EventWritePointer"},
      {kTypeZ90, MemorySpace::kExt, 12, "KeyTableEnd"},
      {kTypeZ90, MemorySpace::kExt, 3070, nullptr},  // KeyTable: bounds from KeyTableEnd
      {kTypeZ7100, MemorySpace::kState, 125, "ZoneStatus"},
      {kTypeZ7200, MemorySpace::kState, 122, "ZoneStatus"},
      {kTypeZ7200, MemorySpace::kParam, 176, "ZoneGroupTypes"},
      {kTypeZ7100, MemorySpace::kParam, 176, nullptr},
      {kTypeGsm, MemorySpace::kParam, 249, "StatusCheckInterval"},
      {kTypeGsm, MemorySpace::kExt, 2879, "SmsTexts"},
      {kTypeGsm, MemorySpace::kExt, 2880, nullptr},
      {kTypePu70, MemorySpace::kReg, 9, "ConsoleSettings"},
      {kTypePu70, MemorySpace::kParam, 254, "TypeByte"},
  };
  for (const Case& c : cases) {
    const MemoryBlock* at = FindBlockAt(c.type, c.space, c.address);
    if (c.name == nullptr) {
      // The message is evaluated only on failure, when the pointer is not null.
      EXPECT_EQ(at, nullptr) << int{c.type} << " @" << c.address << " found " << at->name;
      continue;
    }
    ASSERT_NE(at, nullptr) << int{c.type} << " @" << c.address;
    EXPECT_EQ(at->name, c.name);
    // Pointers are compared, so both lookups must return the same table entry.
    EXPECT_EQ(FindBlock(c.type, c.name), at);
  }
  const MemoryBlock* ring = FindBlock(kTypeZ90, "EventRing");
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->VariableLength());
  EXPECT_EQ(ring->recordSize, 8);
  EXPECT_EQ(FindBlock(kTypeGsm, "SensorTypes"), nullptr);
  // Names match case-sensitively.
  EXPECT_EQ(FindBlock(kTypeZ90, "sensortypes"), nullptr);
}

TEST(MemoryMapTest, LocalCopiesHoldTheirWholeBlocks) {
  MemoryImages m;
  // Both controller types share one set of local buffers, so each map must fit them.
  for (const ZoneControllerMap& map : {z7100::kMap, z7200::kMap}) {
    EXPECT_EQ(map.groupTypes.size(), static_cast<int>(m.zoneGroupTypes.size()));
    EXPECT_EQ(map.sensorGroups.size(), static_cast<int>(m.zoneSensorGroups.size()));
    EXPECT_EQ(map.sensorTypes.size(), static_cast<int>(m.zoneSensorTypes.size()));
    EXPECT_EQ(map.groupStates.size(), static_cast<int>(m.groupStates.size()));
    EXPECT_EQ(map.sensorStates.size(), static_cast<int>(m.sensorStates.size()));
    // The status takes one byte on Z7100 and two on Z7200, so the shared buffer may be larger than
    // the block.
    EXPECT_LE(map.zoneStatus.size(), static_cast<int>(m.zoneStatus.size()));
  }
  EXPECT_EQ(z90::kEventPointers.size(), static_cast<int>(m.eventPointers.size()));
  EXPECT_EQ(z90::kLiveState.size(), static_cast<int>(m.liveState.size()));
  EXPECT_EQ(z90::kLiveState2.size(), static_cast<int>(m.liveState2.size()));
  EXPECT_EQ(z90::kClock.size(), static_cast<int>(m.clock.size()));
}

}  // namespace
}  // namespace tvm
