// The difference of two snapshots on its own: bytes no area shows are named by their range,
// bytes an area holds but does not show too, devices added and missing, and the JSON form.
#include "site/site_diff.h"

#include <gtest/gtest.h>

#include "link/bus_vocabulary.h"

namespace tvm::site {
namespace {

SiteDevice Z90(uint8_t address) {
  SiteDevice d;
  d.address = address;
  d.type = kTypeZ90;
  d.memory.assign(kZ90MemorySize, 0);
  for (int a = 200; a < 224; ++a) d.memory[static_cast<size_t>(a)] = 0xFF;  // no timers
  d.memory[254] = kTypeZ90;
  return d;
}

SiteSnapshot Of(std::vector<SiteDevice> devices) {
  SiteSnapshot s;
  s.devices = std::move(devices);
  return s;
}

TEST(SiteDiff, BytesNoAreaShowsAreNamedByTheirRange) {
  SiteDevice a = Z90(5);
  SiteDevice b = a;
  b.memory[40] = 1;  // between the controller parameters: no area holds it
  b.memory[42] = 1;
  b.memory[220] = 0x12;  // a slot after the first free timer slot: the timers area shows none
  const SiteDiff diff = DiffSnapshots(Of({a}), Of({b}), 2026);
  EXPECT_EQ(DiffText(diff),
            "05(0x05) Контроллер Z90: ParamMemory 40..42: 2 байта\n"
            "05(0x05) Контроллер Z90: ParamMemory 220..220: 1 байт\n");
  const nlohmann::ordered_json json = DiffJson(diff);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0]["area"], "Память");
  EXPECT_EQ(json[0]["old"], "00 00 00");
  EXPECT_EQ(json[0]["new"], "01 00 01");
  EXPECT_EQ(json[0]["bytes"], 2);
  EXPECT_EQ(json[1]["area"], "Таймеры");
  EXPECT_EQ(json[1]["new"], "12");
}

TEST(SiteDiff, ANamedChangeCoversItsAreasBytes) {
  SiteDevice a = Z90(5);
  SiteDevice b = a;
  b.memory[3] = 8;  // sensor 3 becomes a security sensor
  const SiteDiff diff = DiffSnapshots(Of({a}), Of({b}), 2026);
  EXPECT_EQ(DiffText(diff),
            "05(0x05) Контроллер Z90: датчик 03(0x03) добавлен: тип «Охранный датчик», параметры "
            "00 00 00 00 00 00 00 00 00 00\n");
}

TEST(SiteDiff, DevicesAddedMissingAndOfAnotherType) {
  SiteDevice gsm;
  gsm.address = 12;
  gsm.type = kTypeGsm;
  gsm.memory.assign(kGsmMemorySize, 0xFF);
  SiteDevice zone;
  zone.address = 20;
  zone.type = kTypeZ7100;
  zone.memory.assign(kZ7100MemorySize, 0);
  SiteDevice other = Z90(20);
  const SiteDiff diff = DiffSnapshots(Of({Z90(5), zone}), Of({gsm, other}), 2026);
  EXPECT_EQ(DiffText(diff),
            "05(0x05) Контроллер Z90: устройства нет\n"
            "12(0x0C) GSM модуль: устройство добавлено\n"
            "20(0x14) Контроллер Z7100: устройства нет\n"
            "20(0x14) Контроллер Z90: устройство добавлено\n");
  const nlohmann::ordered_json json = DiffJson(diff);
  EXPECT_EQ(json[0]["old"], "Z90");
  EXPECT_TRUE(json[0]["new"].is_null());
  EXPECT_TRUE(json[1]["old"].is_null());
  EXPECT_EQ(json[1]["new"], "GSM");
  EXPECT_TRUE(DiffSnapshots(Of({Z90(5)}), Of({Z90(5)}), 2026).empty());
}

TEST(SiteDiff, ByteCountsInWords) {
  EXPECT_EQ(BytesText(1), "1 байт");
  EXPECT_EQ(BytesText(3), "3 байта");
  EXPECT_EQ(BytesText(5), "5 байтов");
  EXPECT_EQ(BytesText(12), "12 байтов");
  EXPECT_EQ(BytesText(21), "21 байт");
  EXPECT_EQ(BytesText(33), "33 байта");
}

}  // namespace
}  // namespace tvm::site
