/*
 * Holds the device tree as a flat list of items linked by ids, each with a text, an icon and one
 * 32-bit word that packs address, type code, level, group and state bits. A device root goes in
 * first; the builders then look it up by address and hang sensors, or groups with their sensors,
 * below it. The refresh methods walk that subtree, work out state bits and icons from the
 * session's images, and tell the listener of an item only when its bits or icon changed. Sensor
 * numbers live only in the item texts, so the refreshes read them back from there.
 */
#include "tree/device_tree.h"

#include <climits>

#include "base/shown_text.h"
#include "tree/tree_icons.h"
#include "tree/tree_names.h"

namespace tvm {

// ---- ItemData and selection -----------------------------------------------------------------

uint32_t EncodeItemData(const ItemFields& f) {
  // From the low end: address in bits 0-7, type code in 8-13, level in 14-15, group from 16, state
  // bits from 24. Address 5, type 3, level 1, group 2 and state 0 give 0x00024305. Type code and
  // level are masked so that a larger value cannot spill into the next field.
  return static_cast<uint32_t>(f.address) | (static_cast<uint32_t>(f.typeCode & 0x3F) << 8) |
         (static_cast<uint32_t>(f.level & 0x03) << 14) | (static_cast<uint32_t>(f.group) << 16) |
         (static_cast<uint32_t>(f.stateBits) << 24);
}

ItemFields DecodeItemData(uint32_t d) {
  // The values are matched to ItemFields by position, so reordering its members would mix the
  // fields up silently.
  return {ItemAddress(d), ItemTypeCode(d), ItemLevelOf(d), ItemGroup(d), ItemStateBits(d)};
}

// Reads like atoi, but saturates instead of overflowing: blanks, one optional sign, then digits up
// to the first other character. A text without digits gives 0, which callers cannot tell from a
// real number 0.
int LeadingNumber(std::string_view text) {
  size_t i = 0;
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (i < text.size() && blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capped one above INT_MAX so that a negated value can still reach INT_MIN. The cap at each
    // digit also keeps the next multiplication by 10 far inside long long.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

namespace {

// The first max bytes of a UTF-8 text, not cutting a character in two.
std::string_view CutUtf8(std::string_view text, size_t max) {
  if (text.size() <= max) return text;
  // text[n] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut falls
  // inside a character, so n moves back to that character's lead byte and the whole character is
  // dropped. For "a" plus a two-byte letter and max 2, n goes from 2 to 1 and "a" remains.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

}  // namespace

SelectionRecord DecodeSelection(TreeItemId item, std::string_view text, uint32_t itemData) {
  SelectionRecord r;
  r.item = item;
  r.text = std::string(CutUtf8(text, kSelectionTextMax));
  r.itemData = itemData;
  r.address = ItemAddress(itemData);
  r.typeCode = ItemTypeCode(itemData);
  r.level = ItemLevelOf(itemData);
  r.group = ItemGroup(itemData) & 0x0F;
  r.state = ItemStateBits(itemData);
  // Taken from the shortened text, which is enough because the number stands at its start.
  r.number = LeadingNumber(r.text);
  return r;
}

// ---- Items ----------------------------------------------------------------------------------

DeviceTreeModel::DeviceTreeModel(const Session& session) : session_(session) {}

// Returns the new item's id, or kTreeRoot when the parent is unknown, in which case nothing is
// inserted.
TreeItemId DeviceTreeModel::InsertTreeItem(TreeItemId parent, std::string text, uint32_t itemData,
                                           int icon) {
  if (parent != kTreeRoot && Item(parent) == nullptr) return kTreeRoot;
  // An id is firstId_ plus the position in items_. Lookup depends on this, so single items must
  // not be removed or reordered.
  const TreeItemId id = firstId_ + static_cast<TreeItemId>(items_.size());
  TreeItem item;
  item.id = id;
  item.parent = parent;
  item.text = std::move(text);
  item.data = itemData;
  item.image = icon;
  item.selectedImage = icon;
  items_.push_back(std::move(item));
  if (parent == kTreeRoot)
    roots_.push_back(id);
  else
    Node(parent).children.push_back(id);
  // Told last, when the item is stored and linked to its parent, so the listener can already look
  // it up.
  if (listener_) listener_->OnItemInserted(id);
  return id;
}

const TreeItem* DeviceTreeModel::Item(TreeItemId id) const {
  // Ids given out before DeleteAllItems lie below firstId_, so a stale id yields null rather than
  // some newer item.
  if (id < firstId_ || id - firstId_ >= items_.size()) return nullptr;
  return &items_[id - firstId_];
}

// Unchecked, unlike Item: only for ids known to be live, such as those in roots_ or in a children
// list.
TreeItem& DeviceTreeModel::Node(TreeItemId id) { return items_[id - firstId_]; }
const TreeItem& DeviceTreeModel::Node(TreeItemId id) const { return items_[id - firstId_]; }

TreeItem* DeviceTreeModel::MutableItem(TreeItemId id) {
  return const_cast<TreeItem*>(static_cast<const DeviceTreeModel*>(this)->Item(id));
}

// The result is a view of the model's own list, not a copy. Take it again after an insertion or
// DeleteAllItems.
std::span<const TreeItemId> DeviceTreeModel::Children(TreeItemId id) const {
  if (id == kTreeRoot) return roots_;
  const TreeItem* item = Item(id);
  if (item == nullptr) return {};
  return item->children;
}

TreeItemId DeviceTreeModel::FindDeviceRoot(uint8_t address) const {
  for (TreeItemId id : roots_)
    if (ItemAddress(Node(id).data) == address) return id;
  return kTreeRoot;
}

void DeviceTreeModel::Changed(const TreeItem& item) {
  if (listener_) listener_->OnItemChanged(item.id);
}

// This setter and the two below notify even when the new value equals the old one;
// SetStateAndImage is the one that filters out repeats.
bool DeviceTreeModel::SetItemText(TreeItemId id, std::string text) {
  TreeItem* item = MutableItem(id);
  if (item == nullptr) return false;
  item->text = std::move(text);
  Changed(*item);
  return true;
}

bool DeviceTreeModel::SetItemData(TreeItemId id, uint32_t itemData) {
  TreeItem* item = MutableItem(id);
  if (item == nullptr) return false;
  item->data = itemData;
  Changed(*item);
  return true;
}

bool DeviceTreeModel::SetItemImage(TreeItemId id, int icon) {
  TreeItem* item = MutableItem(id);
  if (item == nullptr) return false;
  item->image = icon;
  item->selectedImage = icon;
  Changed(*item);
  return true;
}

void DeviceTreeModel::SetStateAndImage(TreeItem& item, uint8_t stateBits, int icon) {
  const uint32_t data = WithStateBits(item.data, stateBits);
  // Lets a refresh run over unchanged readings without a notification for each item.
  if (data == item.data && icon == item.image && icon == item.selectedImage) return;
  item.data = data;
  item.image = icon;
  item.selectedImage = icon;
  Changed(item);
}

SelectionRecord DeviceTreeModel::SelectionOf(TreeItemId id) const {
  const TreeItem* item = Item(id);
  if (item == nullptr) return {};
  return DecodeSelection(id, item->text, item->data);
}

void DeviceTreeModel::DeleteAllItems() {
  // Must come before the clear, while the size is still known. With firstId_ at 1 and 10 items,
  // the next item gets id 11 and ids 1 to 10 stay dead.
  firstId_ += static_cast<TreeItemId>(items_.size());
  items_.clear();
  roots_.clear();
  if (listener_) listener_->OnAllItemsDeleted();
}

std::string DeviceTreeModel::DumpTree() const {
  std::string out;
  for (TreeItemId id : roots_) Dump(Node(id), 0, out);
  return out;
}

void DeviceTreeModel::Dump(const TreeItem& item, int depth, std::string& out) const {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += OneLineText(item.text);  // a console's group names come from the device
  out += " [";
  out += std::to_string(item.image);
  out += "]\n";
  for (TreeItemId child : item.children) Dump(Node(child), depth + 1, out);
}

// ---- Building -------------------------------------------------------------------------------

void DeviceTreeModel::InsertDeviceRoot(uint8_t address, uint8_t type) {
  const std::string_view name = DeviceRootName(type);
  const int row = DeviceIconRow(type);
  // A type without a name or an icon row gets no root, and the builders and refreshes for that
  // address then find nothing and return.
  if (name.empty() || row < 0) return;
  InsertTreeItem(kTreeRoot, SensorLabel(address, name), EncodeItemData({.address = address}),
                 IconTableEntry(IconTable::kDeviceIcons, row, 0));
}

// sensorTypes must point to at least 32 bytes, as the span is made without a check. Earlier
// children are not removed, so a second call under the same root adds the sensors again.
void DeviceTreeModel::BuildZ90SensorItems(uint8_t address, const uint8_t* sensorTypes) {
  const TreeItemId root = FindDeviceRoot(address);
  if (root == kTreeRoot || sensorTypes == nullptr) return;
  BuildZ90Sensors(root, address, std::span<const uint8_t, 32>(sensorTypes, 32));
}

void DeviceTreeModel::BuildZ90Sensors(TreeItemId root, uint8_t address,
                                      std::span<const uint8_t, 32> types) {
  for (int n = 0; n < 32; ++n) {
    const uint8_t t = types[n];
    if (t == 0) continue;
    // The packed word has no place for the sensor number n. It survives only at the start of the
    // label, where RefreshZ90SensorIcons finds it with LeadingNumber.
    const ItemFields f{.address = address, .typeCode = t, .level = kLevelSensor};
    InsertTreeItem(root, SensorLabel(static_cast<uint8_t>(n), Z90SensorTypeName(t)),
                   EncodeItemData(f), kDisconnectedClassIcon);
  }
}

void DeviceTreeModel::BuildZoneSubtree(uint8_t address, uint8_t type, const uint8_t* groupTypes,
                                       const uint8_t* sensorGroups, const uint8_t* sensorTypes) {
  if (type != kTypeZ7100 && type != kTypeZ7200) return;
  const TreeItemId root = FindDeviceRoot(address);
  if (root == kTreeRoot || !groupTypes || !sensorGroups || !sensorTypes) return;
  BuildZone(root, address, type, std::span<const uint8_t, 32>(groupTypes, 32),
            std::span<const uint8_t, 64>(sensorGroups, 64),
            std::span<const uint8_t, 64>(sensorTypes, 64));
}

void DeviceTreeModel::BuildZone(TreeItemId root, uint8_t address, uint8_t type,
                                std::span<const uint8_t, 32> groupTypes,
                                std::span<const uint8_t, 64> groups,
                                std::span<const uint8_t, 64> types) {
  const bool z7200 = type == kTypeZ7200;
  // Goes through all 64 sensors for each group. A sensor whose group byte names neither an
  // existing group nor the free group therefore gets no item.
  auto appendSensors = [&](TreeItemId parent, uint8_t group) {
    for (int j = 0; j < 64; ++j) {
      if (groups[j] != group) continue;
      // The type is the low 6 bits on a Z7200 and the low 3 bits otherwise: byte 0x4A gives 0x0A
      // or 0x02. The zero test follows the mask, so a byte with only higher bits set counts as no
      // sensor.
      const uint8_t t = types[j] & (z7200 ? 0x3F : 0x07);
      if (t == 0) continue;
      const std::string_view name = z7200 ? Z7200SensorTypeName(t) : Z7100SensorTypeName(t);
      const ItemFields f{.address = address, .typeCode = t, .level = kLevelSensor, .group = group};
      InsertTreeItem(parent, SensorLabel(static_cast<uint8_t>(j), name), EncodeItemData(f),
                     kDisconnectedClassIcon);
    }
  };

  // The type code stays 0, by which RefreshGroupIcons recognises this item and passes over it.
  const ItemFields free{.address = address, .level = kLevelGroup, .group = kFreeSensorGroup};
  const TreeItemId freeItem =
      InsertTreeItem(root, std::string(kFreeSensorsName), EncodeItemData(free), kFreeSensorsIcon);
  appendSensors(freeItem, kFreeSensorGroup);

  for (int g = 0; g < 32; ++g) {
    const uint8_t b = groupTypes[g];
    const uint8_t k = ZoneGroupTypeCode(type, b);
    if (!ZoneGroupExists(type, k)) continue;
    // Group 0 has a fixed name whatever its type. Group texts carry no number; the number is kept
    // in the item data.
    const std::string_view name =
        g == 0 ? kCommonGroupName : (z7200 ? Z7200GroupTypeName(k) : Z7100GroupTypeName(k));
    const ItemFields f{
        .address = address, .typeCode = k, .level = kLevelGroup, .group = static_cast<uint8_t>(g)};
    const TreeItemId groupItem =
        InsertTreeItem(root, std::string(name), EncodeItemData(f), ZoneGroupInitialIcon(type, b));
    appendSensors(groupItem, static_cast<uint8_t>(g));
  }
}

// ---- Readdressing ---------------------------------------------------------------------------

void DeviceTreeModel::ReaddressDeviceItem(uint8_t oldAddress, uint8_t newAddress) {
  // For an unknown address FindDeviceRoot returns kTreeRoot, which must never be a real item's id
  // for this lookup to give null.
  TreeItem* root = MutableItem(FindDeviceRoot(oldAddress));
  if (root == nullptr) return;
  std::string text = ItemPrefix(newAddress);
  const size_t close = root->text.find(')');
  // Every root text starts with the prefix; one without ")" keeps its whole text after the
  // new prefix rather than losing it.
  text += close == std::string::npos ? root->text : root->text.substr(close + 1);
  // Set without a notification of its own, because SetAddressOfSubtree reports the root first,
  // with text and address both new.
  root->text = std::move(text);
  SetAddressOfSubtree(*root, newAddress);
}

void DeviceTreeModel::SetAddressOfSubtree(TreeItem& item, uint8_t address) {
  item.data = WithAddress(item.data, address);
  Changed(item);
  for (TreeItemId child : item.children) SetAddressOfSubtree(Node(child), address);
}

// ---- Icons ----------------------------------------------------------------------------------

int DeviceTreeModel::DeviceIconIndex(uint8_t address, uint32_t stateBits) const {
  // The tvm:: is needed: inside the class the bare name would find this member and hide the free
  // function.
  return tvm::DeviceIconIndex(session_.devices, address, stateBits);
}

void DeviceTreeModel::SetDeviceStateBits(uint8_t address, uint32_t bits, uint32_t mask) {
  TreeItem* root = MutableItem(FindDeviceRoot(address));
  if (root == nullptr) return;
  // Only the bits in mask change. State 0x05 with bits 0x02 and mask 0x03 becomes 0x06.
  const uint8_t state = static_cast<uint8_t>((ItemStateBits(root->data) & ~mask) | (bits & mask));
  const int icon = DeviceIconIndex(address, state);
  SetStateAndImage(*root, state, icon < 0 ? root->image : icon);
}

// The session's images are not indexed by address, so they must hold this device's readings when
// this is called; the same goes for RefreshGroupIcons.
void DeviceTreeModel::RefreshSensorIcons(uint8_t address) {
  const TreeItem* root = Item(FindDeviceRoot(address));
  if (root == nullptr) return;
  const uint8_t type = session_.devices[address].type;
  if (type == kTypeZ90)
    RefreshZ90SensorIcons(*root, address);
  else if (type == kTypeZ7100 || type == kTypeZ7200)
    RefreshZoneSensorIcons(*root, type);
}

void DeviceTreeModel::RefreshZ90SensorIcons(const TreeItem& root, uint8_t address) {
  const uint32_t w = session_.devices[address].status;
  const auto& image = session_.images.paramImage;
  // Bytes 63 to 66 form a little-endian word with one bit per sensor: sensor 10 is bit 2 of byte
  // 64. The cast on the last byte keeps its top bit from being shifted into the sign of an int.
  const uint32_t armState =
      image[63] | (image[64] << 8) | (image[65] << 16) | (static_cast<uint32_t>(image[66]) << 24);
  const auto& liveState = session_.images.liveState;
  for (TreeItemId id : root.children) {
    TreeItem& item = Node(id);
    const int n = LeadingNumber(item.text);
    // Only sensors 0..31 have a state byte and an ArmState bit.
    if (n < 0 || n >= static_cast<int>(liveState.size())) continue;
    const bool armed = (armState >> n) & 1;
    const SensorIcon icon = Z90SensorIcon(ItemTypeCode(item.data), liveState[n], w, armed);
    SetStateAndImage(item, icon.stateBits, icon.icon);
  }
}

void DeviceTreeModel::RefreshZoneSensorIcons(const TreeItem& root, uint8_t type) {
  const auto& sensorStates = session_.images.sensorStates;
  for (TreeItemId groupId : root.children) {
    const TreeItem& group = Node(groupId);
    if (ItemLevelOf(group.data) != kLevelGroup) continue;
    // These are the bits RefreshGroupIcons last stored, so after new group states that method has
    // to run before this one.
    const uint8_t groupBits = ItemStateBits(group.data);
    for (TreeItemId id : group.children) {
      TreeItem& item = Node(id);
      const int n = LeadingNumber(item.text);
      if (n < 0 || n >= static_cast<int>(sensorStates.size())) continue;
      const SensorIcon icon =
          ZoneSensorIcon(type, ItemTypeCode(item.data), sensorStates[n], groupBits);
      SetStateAndImage(item, icon.stateBits, icon.icon);
    }
  }
}

void DeviceTreeModel::RefreshGroupIcons(uint8_t address) {
  const TreeItemId rootId = FindDeviceRoot(address);
  if (rootId == kTreeRoot) return;
  const DeviceEntry& device = session_.devices[address];
  const uint8_t type = device.type;
  if (type != kTypeZ7100 && type != kTypeZ7200) return;
  const auto& groupStates = session_.images.groupStates;
  // One unarmed group clears it. With no group that has a state it stays true, and the root is
  // marked armed.
  bool allArmed = true;
  for (TreeItemId groupId : Node(rootId).children) {
    TreeItem& group = Node(groupId);
    const uint8_t k = ItemTypeCode(group.data);
    const uint8_t g = ItemGroup(group.data);
    if (k == 0 || g >= groupStates.size()) continue;  // the free-sensors item has no state
    const GroupState state = ZoneGroupState(type, groupStates[g]);
    if (!state.armed) allArmed = false;
    SetStateAndImage(group, static_cast<uint8_t>(state.column),
                     ZoneGroupIcon(type, k, state.column));
    for (TreeItemId id : group.children) {
      TreeItem& sensor = Node(id);
      const uint8_t old = ItemStateBits(sensor.data);
      // Bit 3 of a sensor's state mirrors the low bit of its group's column, and the other bits
      // stay: 0x05 becomes 0x0D with column 1 and stays 0x05 with column 2. The icon then comes
      // from the stored bits, without reading the sensor states again.
      const uint8_t now = static_cast<uint8_t>((old & 0xF7) | ((state.column & 1) << 3));
      if (now == old) continue;
      SetStateAndImage(sensor, now, ZoneSensorIconFromBits(type, ItemTypeCode(sensor.data), now));
    }
  }
  TreeItem& root = Node(rootId);
  // Bits 0 and 1 are rebuilt and the rest kept: bit 0 means all groups armed, bit 1 copies bit 7
  // of the device status. From 0x07, with a group unarmed and status 0x80, the result is 0x06.
  uint8_t bits = ItemStateBits(root.data) & 0xFC;
  if (allArmed) bits |= 0x01;
  if (device.status & 0x80) bits |= 0x02;
  const int icon = DeviceIconIndex(address, bits);
  SetStateAndImage(root, bits, icon < 0 ? root.image : icon);
}

}  // namespace tvm
