// The device tree as data: one root item per device found, under a Z90 its sensors, under a
// Z7100 or Z7200 the free-sensors item and the groups with their sensors. Every item carries its
// text, its 32-bit ItemData word and its image; the engine's steps build the items and keep
// their icons current, the main window shows them and decodes the selected one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_ui.h"
#include "engine/session.h"

namespace tvm {

// ---- ItemData -------------------------------------------------------------------------------

// The group number of the free-sensors item and of the sensors in no group.
inline constexpr uint8_t kFreeSensorGroup = 32;

enum ItemLevel : uint8_t {
  kLevelDevice = 0,
  kLevelGroup = 1,  // also the free-sensors item
  kLevelSensor = 2,
};

// The fields of an item's parameter word: address bits 0..7, typeCode 8..13, level 14..15,
// group 16..23, stateBits 24..31.
struct ItemFields {
  uint8_t address = 0;
  uint8_t typeCode = 0;  // sensor type of a sensor item, group type of a group item, else 0
  uint8_t level = kLevelDevice;
  uint8_t group = 0;      // zone controllers: group 0..31, or kFreeSensorGroup; else 0
  uint8_t stateBits = 0;  // the bits the item's icon is computed from
};

// typeCode keeps its 6 bits and level its 2, so that a type code of 64 or more cannot spill
// into the level.
uint32_t EncodeItemData(const ItemFields& f);
ItemFields DecodeItemData(uint32_t itemData);

inline constexpr uint8_t ItemAddress(uint32_t d) { return static_cast<uint8_t>(d); }
inline constexpr uint8_t ItemTypeCode(uint32_t d) { return (d >> 8) & 0x3F; }
inline constexpr uint8_t ItemLevelOf(uint32_t d) { return (d >> 14) & 0x03; }
inline constexpr uint8_t ItemGroup(uint32_t d) { return static_cast<uint8_t>(d >> 16); }
inline constexpr uint8_t ItemStateBits(uint32_t d) { return static_cast<uint8_t>(d >> 24); }
inline constexpr uint32_t WithAddress(uint32_t d, uint8_t a) { return (d & ~0xFFu) | a; }
inline constexpr uint32_t WithStateBits(uint32_t d, uint8_t s) {
  return (d & 0x00FFFFFFu) | (static_cast<uint32_t>(s) << 24);
}

// ---- Items ----------------------------------------------------------------------------------

// An item handle. Handles are never reused: after DeleteAllItems the old ones name no item.
using TreeItemId = uint32_t;
inline constexpr TreeItemId kTreeRoot = 0;  // the parent of the root items; also "no item"

struct TreeItem {
  TreeItemId id = kTreeRoot;
  TreeItemId parent = kTreeRoot;
  std::string text;   // UTF-8
  uint32_t data = 0;  // ItemData
  int image = 0;
  int selectedImage = 0;
  std::vector<TreeItemId> children;
};

// ---- Selection ------------------------------------------------------------------------------

inline constexpr size_t kSelectionTextMax = 1023;  // the selection text buffer holds 1024

// The selected item as the main window decodes it at a selection change.
struct SelectionRecord {
  TreeItemId item = kTreeRoot;
  std::string text;  // at most kSelectionTextMax bytes, cut at a character boundary
  uint32_t itemData = 0;
  uint8_t address = 0;   // bits 0..7: the current address of every dialog
  uint8_t typeCode = 0;  // bits 8..13
  uint8_t level = 0;     // bits 14..15
  uint8_t group = 0;     // bits 16..19 only
  uint8_t state = 0;     // bits 24..31
  int number = 0;        // leading decimal number of the text: device address, sensor number
};

// The leading decimal number of a text: leading blanks skipped, an optional sign, digits; 0
// when there is none. A number too large for an int saturates.
int LeadingNumber(std::string_view text);

SelectionRecord DecodeSelection(TreeItemId item, std::string_view text, uint32_t itemData);

// ---- The model ------------------------------------------------------------------------------

// Told of every change so that a view can follow the model.
class TreeListener {
 public:
  virtual ~TreeListener() = default;
  virtual void OnItemInserted(TreeItemId /*item*/) {}  // appended last under its parent
  virtual void OnItemChanged(TreeItemId /*item*/) {}   // text, ItemData or image
  virtual void OnAllItemsDeleted() {}
};

class DeviceTreeModel final : public TreeOps {
 public:
  // The session gives the DeviceTable (device types, presence, status words) and the state
  // blocks the icons are computed from; it must outlive the model.
  explicit DeviceTreeModel(const Session& session);

  void SetListener(TreeListener* listener) { listener_ = listener; }

  // Appends an item (image and selected image both = icon) as the last child of parent
  // (kTreeRoot for a root item). Returns kTreeRoot when parent names no item.
  TreeItemId InsertTreeItem(TreeItemId parent, std::string text, uint32_t itemData, int icon);

  // nullptr for a handle that names no item. Pointers and spans stay valid until the next
  // insertion or DeleteAllItems.
  const TreeItem* Item(TreeItemId id) const;
  // The root items for kTreeRoot, else the item's children; empty for an unknown handle.
  std::span<const TreeItemId> Children(TreeItemId id) const;
  // The first root whose ItemData address is address; kTreeRoot when there is none.
  TreeItemId FindDeviceRoot(uint8_t address) const;
  size_t ItemCount() const { return items_.size(); }

  // Changes of one item, e.g. a sensor's new text and type after the sensor dialog wrote them.
  bool SetItemText(TreeItemId id, std::string text);
  bool SetItemData(TreeItemId id, uint32_t itemData);
  bool SetItemImage(TreeItemId id, int icon);

  SelectionRecord SelectionOf(TreeItemId id) const;

  // The device root's icon from the device's type and presence and the given state bits.
  int DeviceIconIndex(uint8_t address, uint32_t stateBits) const;

  // One line per item, depth first: two blanks per level, the text, a blank, "[icon]".
  std::string DumpTree() const;

  // TreeOps.
  void DeleteAllItems() override;
  void InsertDeviceRoot(uint8_t address, uint8_t type) override;
  // sensorTypes: the Z90's 32 SensorTypes.
  void BuildZ90SensorItems(uint8_t address, const uint8_t* sensorTypes) override;
  // groupTypes: 32 ZoneGroupTypes; sensorGroups: 64 ZoneSensorGroups; sensorTypes: 64
  // ZoneSensorTypes.
  void BuildZoneSubtree(uint8_t address, uint8_t type, const uint8_t* groupTypes,
                        const uint8_t* sensorGroups, const uint8_t* sensorTypes) override;
  void ReaddressDeviceItem(uint8_t oldAddress, uint8_t newAddress) override;
  void SetDeviceStateBits(uint8_t address, uint32_t bits, uint32_t mask) override;
  void RefreshSensorIcons(uint8_t address) override;
  void RefreshGroupIcons(uint8_t address) override;

 private:
  TreeItem* MutableItem(TreeItemId id);
  // An item known to exist (a root or a child listed by an existing item).
  TreeItem& Node(TreeItemId id);
  const TreeItem& Node(TreeItemId id) const;
  void SetStateAndImage(TreeItem& item, uint8_t stateBits, int icon);
  void Changed(const TreeItem& item);
  void BuildZ90Sensors(TreeItemId root, uint8_t address, std::span<const uint8_t, 32> types);
  void BuildZone(TreeItemId root, uint8_t address, uint8_t type,
                 std::span<const uint8_t, 32> groupTypes, std::span<const uint8_t, 64> groups,
                 std::span<const uint8_t, 64> types);
  void RefreshZ90SensorIcons(const TreeItem& root, uint8_t address);
  void RefreshZoneSensorIcons(const TreeItem& root, uint8_t type);
  void SetAddressOfSubtree(TreeItem& item, uint8_t address);
  void Dump(const TreeItem& item, int depth, std::string& out) const;

  const Session& session_;
  TreeListener* listener_ = nullptr;
  std::vector<TreeItem> items_;  // items_[i] has id firstId_ + i
  std::vector<TreeItemId> roots_;
  TreeItemId firstId_ = 1;
};

}  // namespace tvm
