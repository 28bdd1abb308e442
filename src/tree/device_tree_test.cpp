// The device tree's items: texts, ItemData, building from the first readings, readdressing and
// the decoded selection.
#include "tree/device_tree.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "tree/tree_names.h"
#include "testing/sim_rig.h"

namespace tvm {
namespace {

// Writes the notifications into one string, "+id " for an insertion, "~id " for a change and
// "clear " for a deletion, so that a single comparison checks their kind, order and handles.
class RecordingListener : public TreeListener {
 public:
  void OnItemInserted(TreeItemId item) override { log += "+" + std::to_string(item) + " "; }
  void OnItemChanged(TreeItemId item) override { log += "~" + std::to_string(item) + " "; }
  void OnAllItemsDeleted() override { log += "clear "; }
  std::string log;
};

class DeviceTreeTest : public ::testing::Test {
 protected:
  // The type goes into the session as well as to InsertDeviceRoot, because the model takes a
  // device's type from the session when DeviceIconIndex computes a root's icon.
  void AddDevice(uint8_t address, uint8_t type) {
    session.devices[address].type = type;
    tree.InsertDeviceRoot(address, type);
  }
  TreeItemId Child(TreeItemId parent, size_t i) const { return tree.Children(parent)[i]; }

  // Declared before tree, which keeps a reference to it: members are built in this order and
  // destroyed in the reverse one.
  Session session;
  DeviceTreeModel tree{session};
};

// A Z7100 at address 7: group 0 (type code 2), group 1 (5), group 2 without a type, group 3 (8,
// column 3); sensors 0 free, 1 and 10 in group 0, 2 in group 1, 5 in group 3, 3 free but of
// type 0, 6 in the group that does not exist.
struct ZoneBlocks {
  std::array<uint8_t, 32> groupTypes{};
  std::array<uint8_t, 64> sensorGroups{};
  std::array<uint8_t, 64> sensorTypes{};
};

// The group type bytes are packed, so they differ from the type codes read out of them: 0x11 gives
// code 5 and 0xE4 code 8, which the ItemData words in Z7100Subtree confirm.
ZoneBlocks Z7100Blocks() {
  ZoneBlocks b;
  b.groupTypes[0] = 0x08;
  b.groupTypes[1] = 0x11;
  b.groupTypes[2] = 0x04;
  b.groupTypes[3] = 0xE4;
  // 0xFF is neither a group 0..31 nor kFreeSensorGroup, so a sensor not listed below belongs
  // nowhere. Left at 0, it would count as a member of group 0.
  b.sensorGroups.fill(0xFF);
  auto sensor = [&](int j, uint8_t group, uint8_t type) {
    b.sensorGroups[j] = group;
    b.sensorTypes[j] = type;
  };
  sensor(0, kFreeSensorGroup, 1);
  sensor(1, 0, 3);
  sensor(2, 1, 0x0C);                 // & 7 = 4
  sensor(3, kFreeSensorGroup, 0x08);  // & 7 = 0: no item
  sensor(5, 3, 7);
  // Has a valid type, yet must appear nowhere: its group gets no item, and it does not fall back
  // to the free sensors.
  sensor(6, 2, 1);
  sensor(10, 0, 5);
  return b;
}

TEST(DeviceTreeNames, ItemPrefixAndSensorLabel) {
  // The decimal part has at least two digits and is padded with a blank to three places, so the
  // prefix is 9 characters long over the whole range 0 to 255.
  const std::pair<int, const char*> cases[] = {{0, " 00(0x00)"},   {5, " 05(0x05)"},
                                               {99, " 99(0x63)"},  {100, "100(0x64)"},
                                               {123, "123(0x7B)"}, {255, "255(0xFF)"}};
  for (auto [n, text] : cases) EXPECT_EQ(ItemPrefix(static_cast<uint8_t>(n)), text) << n;
  EXPECT_EQ(SensorLabel(3, "Реле"), " 03(0x03) Реле");
}

TEST(DeviceTreeNames, CodesPastTheTablesAreUnknown) {
  EXPECT_EQ(Z90SensorTypeName(21), "Модуль MKS-3");
  EXPECT_EQ(Z90SensorTypeName(22), kUnknownTypeName);
  EXPECT_EQ(Z7200SensorTypeName(47), "Контроль СДУ");
  // Code 11 is a gap inside the table, since 47 still has a name; a bounds check alone would not
  // catch it.
  EXPECT_EQ(Z7200SensorTypeName(11), kUnknownTypeName);
  EXPECT_EQ(Z7200SensorTypeName(48), kUnknownTypeName);
  EXPECT_EQ(Z7100GroupTypeName(9), "Скрытый вызов с проверкой");
  EXPECT_EQ(Z7100GroupTypeName(10), kUnknownTypeName);
  EXPECT_EQ(Z7200GroupTypeName(8), "Пожаротушение мелкодисперсной водой");
  EXPECT_EQ(Z7200GroupTypeName(9), kUnknownTypeName);
}

TEST(DeviceTreeItemData, EncodesEveryField) {
  // Type code 8 shifted by 8 gives 0x0800 and level 2 shifted by 14 gives 0x8000; with address 5
  // that is 0x8805.
  EXPECT_EQ(EncodeItemData({.address = 5, .typeCode = 8, .level = kLevelSensor}), 0x8805u);
  EXPECT_EQ(EncodeItemData({.address = 5, .typeCode = 14, .level = kLevelSensor}), 0x8E05u);
  // The values differ from field to field, so that a wrong shift or a lost bit shows up. Level 1
  // and type code 0x2A share a byte of the word: 0x4000 + 0x2A00 = 0x6A00.
  const ItemFields f{
      .address = 0xAB, .typeCode = 0x2A, .level = 1, .group = 0x9C, .stateBits = 0xD3};
  const uint32_t d = EncodeItemData(f);
  EXPECT_EQ(d, 0xD39C6AABu);
  const ItemFields back = DecodeItemData(d);
  EXPECT_EQ(back.address, 0xAB);
  EXPECT_EQ(back.typeCode, 0x2A);
  EXPECT_EQ(back.level, 1);
  EXPECT_EQ(back.group, 0x9C);
  EXPECT_EQ(back.stateBits, 0xD3);
  // A type code of 64 or more keeps to its 6 bits and leaves the level alone.
  EXPECT_EQ(ItemLevelOf(EncodeItemData({.typeCode = 64, .level = kLevelSensor})), kLevelSensor);
}

TEST(DeviceTreeSelection, LeadingNumber) {
  // A sign counts only when a digit follows it directly, so "- 5" gives 0. The two eleven-digit
  // texts are beyond a 32-bit int and must saturate rather than wrap.
  const std::pair<const char*, int> cases[] = {{" 05(0x05) Контроллер Z90", 5},
                                               {"123(0x7B)", 123},
                                               {"Общая", 0},
                                               {"Свободные датчики", 0},
                                               {"", 0},
                                               {"  -12x", -12},
                                               {"+7", 7},
                                               {"- 5", 0},
                                               {"\t42", 42},
                                               {"99999999999", INT_MAX},
                                               {"-99999999999", INT_MIN}};
  for (auto [text, n] : cases) EXPECT_EQ(LeadingNumber(text), n) << text;
}

TEST(DeviceTreeSelection, DecodesFieldsAndKeepsFourGroupBits) {
  const uint32_t d =
      EncodeItemData({.address = 9, .typeCode = 34, .level = 2, .group = 20, .stateBits = 0x87});
  const SelectionRecord s = DecodeSelection(42, " 17(0x11) Исполнитель", d);
  EXPECT_EQ(s.item, 42u);
  EXPECT_EQ(s.itemData, d);
  EXPECT_EQ(s.address, 9);
  EXPECT_EQ(s.typeCode, 34);
  EXPECT_EQ(s.level, 2);
  // 20 is 10100 in binary and its low four bits are 4. The full group number is still in itemData,
  // so code that needs groups of 16 and above has to read it with ItemGroup.
  EXPECT_EQ(s.group, 20 & 0x0F);
  EXPECT_EQ(s.state, 0x87);
  EXPECT_EQ(s.number, 17);
}

TEST(DeviceTreeSelection, TextIsCutAtACharacterBoundary) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "ж";  // two bytes each
  const SelectionRecord s = DecodeSelection(1, text, 0);
  // The text is 1200 bytes long. The limit of 1023 falls in the middle of the 512th letter, so the
  // cut moves back to 1022 bytes, 511 whole letters.
  EXPECT_EQ(s.text.size(), 1022u);
  EXPECT_EQ(s.text, text.substr(0, 1022));
}

TEST_F(DeviceTreeTest, RootItemsOfEveryDeviceType) {
  AddDevice(5, kTypeZ90);
  AddDevice(6, kTypeGsm);
  AddDevice(7, kTypePu70);
  AddDevice(8, kTypeZ7100);
  AddDevice(200, kTypeZ7200);
  AddDevice(9, 7);  // no item for other types
  // Roots stand in the order of insertion. The double blank before some icons is the type name's
  // own trailing blank plus the one DumpTree adds.
  EXPECT_EQ(tree.DumpTree(),
            " 05(0x05) Контроллер Z90 [10]\n"
            " 06(0x06) GSM модуль  [90]\n"
            " 07(0x07) Пульт PU70 [197]\n"
            " 08(0x08) Контроллер Z7100 [116]\n"
            "200(0xC8) Контроллер Z7200  [116]\n");
  EXPECT_EQ(tree.Item(tree.FindDeviceRoot(200))->data, 200u);
  EXPECT_EQ(tree.FindDeviceRoot(9), kTreeRoot);
}

TEST_F(DeviceTreeTest, Z90SensorItems) {
  AddDevice(5, kTypeZ90);
  // The index in this array is the sensor number, and an entry of 0 yields no item. So types[3] =
  // 14 gives the prefix " 03(0x03)" and the word 0x8E05.
  std::array<uint8_t, 32> types{};
  types[0] = 8;
  types[3] = 14;
  tree.BuildZ90SensorItems(5, types.data());
  EXPECT_EQ(tree.DumpTree(),
            " 05(0x05) Контроллер Z90 [10]\n"
            "   00(0x00) Охранный датчик [55]\n"
            "   03(0x03) Охранный с контролем шлейфа [55]\n");
  const TreeItemId root = tree.FindDeviceRoot(5);
  EXPECT_EQ(tree.Item(Child(root, 0))->data, 0x8805u);
  EXPECT_EQ(tree.Item(Child(root, 1))->data, 0x8E05u);
  EXPECT_EQ(tree.Item(Child(root, 1))->selectedImage, 55);
}

TEST_F(DeviceTreeTest, TwoZ90sEachGetTheirOwnSensors) {
  AddDevice(5, kTypeZ90);
  AddDevice(6, kTypeZ90);  // before the first one's sensor types arrive
  std::array<uint8_t, 32> first{}, second{};
  first[1] = 4;
  second[31] = 9;
  tree.BuildZ90SensorItems(5, first.data());
  tree.BuildZ90SensorItems(6, second.data());
  tree.BuildZ90SensorItems(7, first.data());  // no root: nothing
  EXPECT_EQ(tree.DumpTree(),
            " 05(0x05) Контроллер Z90 [10]\n"
            "   01(0x01) Геркон двери [55]\n"
            " 06(0x06) Контроллер Z90 [10]\n"
            "   31(0x1F) Реле [55]\n");
}

TEST_F(DeviceTreeTest, Z7100Subtree) {
  AddDevice(7, kTypeZ7100);
  const ZoneBlocks b = Z7100Blocks();
  tree.BuildZoneSubtree(7, kTypeZ7100, b.groupTypes.data(), b.sensorGroups.data(),
                        b.sensorTypes.data());
  // The free-sensors item comes first, then the groups by number, with the sensors by number below
  // them. DumpTree indents a sensor by four blanks; the fifth one belongs to its prefix.
  EXPECT_EQ(tree.DumpTree(),
            " 07(0x07) Контроллер Z7100 [116]\n"
            "  Свободные датчики [110]\n"
            "     00(0x00) Охранный датчик [55]\n"
            "  Общая [107]\n"
            "     01(0x01) Пожарный датчик [55]\n"
            "     10(0x0A) Считыватель [55]\n"
            "  Пожарная [112]\n"
            "     02(0x02) Дымовой датчик [55]\n"
            "  Скрытый вызов [155]\n"
            "     05(0x05) Исполнитель [55]\n");
  const TreeItemId root = tree.FindDeviceRoot(7);
  const TreeItemId freeItem = Child(root, 0);
  EXPECT_EQ(tree.Item(freeItem)->data, 0x00204007u);
  EXPECT_EQ(tree.Item(Child(freeItem, 0))->data, 0x00208107u);
  // The position among the children is not the group number: child 0 is the free-sensors item, so
  // group 1 is child 2, while group 3 is child 3 because group 2 has no item.
  EXPECT_EQ(tree.Item(Child(root, 2))->data, 0x00014507u);            // group 1, type code 5
  EXPECT_EQ(tree.Item(Child(Child(root, 2), 0))->data, 0x00018407u);  // sensor 2, type 4
  EXPECT_EQ(tree.Item(Child(root, 3))->data, 0x00034807u);            // group 3, type code 8
}

TEST_F(DeviceTreeTest, Z7200SubtreeNamesGroupZeroCommon) {
  AddDevice(9, kTypeZ7200);
  ZoneBlocks b;
  b.groupTypes[0] = 0x02;  // type code 2 ("Охранная"), but group 0 is "Общая"
  b.groupTypes[1] = 0x16;  // type code 6
  b.groupTypes[4] = 0x10;  // type code 0: no group
  b.sensorGroups.fill(kFreeSensorGroup);
  b.sensorGroups[0] = 1;
  b.sensorTypes[0] = 0xA2;  // & 0x3F = 34
  b.sensorTypes[1] = 48;
  // Sensor 2 has a type other than 0, but its group 4 has no item, so it is left out.
  b.sensorGroups[2] = 4;
  b.sensorTypes[2] = 32;
  tree.BuildZoneSubtree(9, kTypeZ7200, b.groupTypes.data(), b.sensorGroups.data(),
                        b.sensorTypes.data());
  EXPECT_EQ(tree.DumpTree(),
            " 09(0x09) Контроллер Z7200  [116]\n"
            "  Свободные датчики [110]\n"
            "     01(0x01) НЕИЗВЕСТНЫЙ ТИП [55]\n"
            "  Общая [107]\n"
            "  Пожаротушение газовое [192]\n"
            "     00(0x00) Исполнитель [55]\n");
  // Group 0 has a fixed name, but its word keeps the type code 2: 0x4000 + 0x0200 + 9.
  EXPECT_EQ(tree.Item(Child(tree.FindDeviceRoot(9), 1))->data, 0x00004209u);
}

TEST_F(DeviceTreeTest, ReaddressRewritesPrefixAndEveryDescendant) {
  AddDevice(7, kTypeZ7100);
  AddDevice(8, kTypeZ90);
  const ZoneBlocks b = Z7100Blocks();
  tree.BuildZoneSubtree(7, kTypeZ7100, b.groupTypes.data(), b.sensorGroups.data(),
                        b.sensorTypes.data());
  // The second pair of parentheses shows that the address prefix alone is replaced: the rest of
  // the text must survive even where it contains a ")" of its own.
  tree.SetItemText(tree.FindDeviceRoot(7), " 07(0x07) Контроллер (старый) Z7100");
  tree.ReaddressDeviceItem(7, 200);
  const TreeItemId root = tree.FindDeviceRoot(200);
  ASSERT_NE(root, kTreeRoot);
  EXPECT_EQ(tree.Item(root)->text, "200(0xC8) Контроллер (старый) Z7100");
  EXPECT_EQ(tree.FindDeviceRoot(7), kTreeRoot);
  int descendants = 0;
  for (TreeItemId group : tree.Children(root)) {
    EXPECT_EQ(ItemAddress(tree.Item(group)->data), 200);
    ++descendants;
    for (TreeItemId sensor : tree.Children(group)) {
      const uint32_t d = tree.Item(sensor)->data;
      EXPECT_EQ(ItemAddress(d), 200);
      EXPECT_EQ(ItemLevelOf(d), kLevelSensor);  // the other fields stay
      ++descendants;
    }
  }
  // The free-sensors item and 3 groups make 4, and sensors 0, 1, 10, 2 and 5 make 5.
  EXPECT_EQ(descendants, 9);
  EXPECT_EQ(tree.Item(tree.FindDeviceRoot(8))->text, " 08(0x08) Контроллер Z90");

  const std::string before = tree.DumpTree();
  tree.ReaddressDeviceItem(50, 51);  // no such device
  EXPECT_EQ(tree.DumpTree(), before);
}

TEST_F(DeviceTreeTest, ReaddressMovesOnlyTheFirstMatchingRoot) {
  AddDevice(5, kTypeZ90);
  // Inserted directly, so that the session keeps type Z90 for address 5 while the tree has two
  // roots with that address.
  tree.InsertDeviceRoot(5, kTypePu70);
  tree.ReaddressDeviceItem(5, 6);
  EXPECT_EQ(tree.DumpTree(),
            " 06(0x06) Контроллер Z90 [10]\n"
            " 05(0x05) Пульт PU70 [197]\n");
}

TEST_F(DeviceTreeTest, SelectionNumberOfDeviceGroupAndSensor) {
  AddDevice(7, kTypeZ7100);
  const ZoneBlocks b = Z7100Blocks();
  tree.BuildZoneSubtree(7, kTypeZ7100, b.groupTypes.data(), b.sensorGroups.data(),
                        b.sensorTypes.data());
  const TreeItemId root = tree.FindDeviceRoot(7);
  EXPECT_EQ(tree.SelectionOf(root).number, 7);
  const SelectionRecord group = tree.SelectionOf(Child(root, 2));
  EXPECT_EQ(group.number, 0);
  EXPECT_EQ(group.group, 1);
  EXPECT_EQ(group.level, kLevelGroup);
  EXPECT_EQ(tree.SelectionOf(Child(Child(root, 1), 1)).number, 10);
  // 32 & 0x0F is 0, the same as for group 0, so this field alone cannot tell the free-sensors item
  // from group 0.
  EXPECT_EQ(tree.SelectionOf(Child(root, 0)).group, kFreeSensorGroup & 0x0F);
  EXPECT_EQ(tree.SelectionOf(9999).item, kTreeRoot);
}

TEST_F(DeviceTreeTest, DeleteAllItemsRetiresHandlesAndTellsTheListener) {
  // The model keeps a plain pointer to the listener, which dies before the fixture's tree; nothing
  // may change the tree after this body ends.
  RecordingListener listener;
  tree.SetListener(&listener);
  AddDevice(5, kTypeZ90);
  const TreeItemId old = tree.FindDeviceRoot(5);
  tree.SetDeviceStateBits(5, 0x02, 0x1F);
  tree.DeleteAllItems();
  EXPECT_EQ(tree.Item(old), nullptr);
  EXPECT_EQ(tree.ItemCount(), 0u);
  EXPECT_EQ(tree.DumpTree(), "");
  AddDevice(6, kTypeGsm);
  const TreeItemId fresh = tree.FindDeviceRoot(6);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(tree.InsertTreeItem(old, "x", 0, 0), kTreeRoot);  // a retired parent
  // The log also shows what must not be told: the state change appears once, and the refused
  // insertion under the old handle leaves no entry.
  EXPECT_EQ(listener.log, "+" + std::to_string(old) + " ~" + std::to_string(old) + " clear +" +
                              std::to_string(fresh) + " ");
}

// The rig's engine is made before the rig's session exists for a model to refer to, so the
// engine's tree operations reach the model through this relay.
class Relay final : public TreeOps {
 public:
  // Must be set before the engine makes its first tree call, since the methods use it without a
  // check.
  TreeOps* to = nullptr;
  void SetDeviceStateBits(uint8_t a, uint32_t b, uint32_t m) override {
    to->SetDeviceStateBits(a, b, m);
  }
  void RefreshSensorIcons(uint8_t a) override { to->RefreshSensorIcons(a); }
  void RefreshGroupIcons(uint8_t a) override { to->RefreshGroupIcons(a); }
  void ReaddressDeviceItem(uint8_t a, uint8_t b) override { to->ReaddressDeviceItem(a, b); }
  void DeleteAllItems() override { to->DeleteAllItems(); }
  void InsertDeviceRoot(uint8_t a, uint8_t t) override { to->InsertDeviceRoot(a, t); }
  void BuildZ90SensorItems(uint8_t a, const uint8_t* t) override { to->BuildZ90SensorItems(a, t); }
  void BuildZoneSubtree(uint8_t a, uint8_t t, const uint8_t* g, const uint8_t* sg,
                        const uint8_t* st) override {
    to->BuildZoneSubtree(a, t, g, sg, st);
  }
};

TEST(DeviceTreeOnTheBus, SearchBuildsTheTree) {
  // Declared ahead of the rig, which is given its address, so that it outlives the rig.
  Relay relay;
  sim::SimRig rig(sim::BusConditions{}, &relay);
  DeviceTreeModel tree(rig.session);
  relay.to = &tree;
  sim::SimDevice& z90 = rig.bus.Add(std::make_unique<sim::SimDevice>(kTypeZ90, 5));
  auto& param = z90.memory(sim::Space::kParam);
  param[254] = kTypeZ90;
  param[0] = 8;
  param[3] = 14;
  auto& state = z90.memory(sim::Space::kState);
  std::fill(state.begin() + 192, state.begin() + 224, 255);
  sim::SimDevice& z7100 = rig.bus.Add(std::make_unique<sim::SimDevice>(kTypeZ7100, 12));
  // The parameter bytes used here are sensor j's type at 16 + j, its group at 80 + j and group 0's
  // type at 144.
  auto& zp = z7100.memory(sim::Space::kParam);
  zp[254] = kTypeZ7100;
  std::fill(zp.begin() + 80, zp.begin() + 144, kFreeSensorGroup);
  zp[16 + 2] = 1;  // sensor 2, free
  zp[16 + 4] = 3;  // sensor 4 in group 0
  zp[80 + 4] = 0;
  zp[144] = 0x08;  // group 0, type code 2
  ASSERT_TRUE(rig.Open().ok);
  // The tree grows as the engine steps through its first readings, so it is complete only when
  // they are done.
  ASSERT_TRUE(rig.RunUntil(
      [&] {
        return rig.engine.FirstReadingsDone();
      },
      120000));
  const std::string dump = tree.DumpTree();
  EXPECT_EQ(dump.substr(0, dump.find("Контроллер Z7100")),
            " 05(0x05) Контроллер Z90 [10]\n"
            "   00(0x00) Охранный датчик [55]\n"
            "   03(0x03) Охранный с контролем шлейфа [55]\n"
            " 12(0x0C) ")
      << dump;
  const TreeItemId zone = tree.FindDeviceRoot(12);
  ASSERT_EQ(tree.Children(zone).size(), 2u);
  EXPECT_EQ(tree.Item(tree.Children(tree.Children(zone)[0])[0])->text, " 02(0x02) Охранный датчик");
  EXPECT_EQ(tree.Item(tree.Children(zone)[1])->text, "Общая");
  EXPECT_EQ(tree.Item(tree.Children(tree.Children(zone)[1])[0])->text, " 04(0x04) Пожарный датчик");
}

}  // namespace
}  // namespace tvm
