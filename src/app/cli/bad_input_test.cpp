// Every headless command given what is no proper input: a file that is missing, an empty name,
// a file far too long, binary bytes, a pipe, a folder, a loop of symbolic links, a name that is
// not UTF-8, and values out of their range. Each is refused with a Russian message (readable on
// a terminal whatever bytes it quotes) and exit status 1 or 2, never hangs, and leaves every file
// that was there byte for byte as it was. The real executable on the demo bus, no shell between.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/shown_text.h"
#include "testing/cli_process.h"
#include "testing/folder_test.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a file of the folder is: its kind, permission bits, link target and (unless it is the
// huge sparse file) its bytes.
struct Entry {
  // "link", "folder", "pipe" or "file", as Take sets it.
  std::string kind;
  unsigned mode = 0;
  std::string link;
  // For huge.bin this is the one trace of its content that is compared, since its bytes are not
  // read.
  uintmax_t size = 0;
  // Stays empty for links, folders and pipes.
  std::string bytes;
  // Memberwise equality lets two whole snapshots be compared as maps in one EXPECT_EQ.
  bool operator==(const Entry&) const = default;
};

// Fills a fresh folder with one specimen of each kind of bad input before the test, and can
// describe the whole folder so that two moments can be compared.
class CliBadInput : public tvm::testing::FolderTest {
 protected:
  CliBadInput() : FolderTest("tm_cli_bad_input_") {}
  void SetUp() override {
    FolderTest::SetUp();
    fs::create_directories(dir / "folder");
    Write("keys.txt", "1000;\xC2\xF5\xEE\xE4;;;;\r\n");  // "Вход" in the key file's code page
    // Only the end record of an Intel HEX file. No case loads it: it is there to be the existing
    // file that a refused save-hex must not replace.
    Write("image.hex", ":00000001FF\r\n");
    // This file and the capture below are named by a command line with a mistake further on, so
    // opening them for writing too early would show as lost bytes.
    Write("trace.txt", "an earlier trace\n");
    Write("capture.pcapng", "an earlier capture");
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) & 0xFF);
    Write("binary.bin", binary);
    // Valid JSON up to the string value, where a byte that is not UTF-8 is followed by a terminal
    // escape sequence. The message has to quote the place without passing either on raw.
    Write("scene.json", "{\"devices\": [{\"type\": \"Z\xFF\x1B[2J\"}]}");
    // Nobody holds the other end, so a plain blocking open of this pipe would wait forever. The
    // time limit in the test turns such a wait into a failure.
    ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
    // Relative targets are resolved from the folder the link lies in, so loop1 leads to loop2 and
    // back, and no path through them ever ends at a file.
    fs::create_symlink("loop2", At("loop1"));
    fs::create_symlink("loop1", At("loop2"));
    fs::create_symlink("keys.txt", At("link.txt"));
    // resize_file needs a file that exists, so an empty one is made first.
    std::ofstream(At("huge.bin")).close();
    fs::resize_file(At("huge.bin"), 1ull << 30);  // sparse: a gigabyte that takes no disk
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(At(name), std::ios::binary) << bytes;
  }

  // Every name under the folder (links not followed) with what it is.
  std::map<std::string, Entry> Snapshot() const {
    std::map<std::string, Entry> files;
    Take(dir, files);
    return files;
  }
  // Calls itself for subfolders and adds to the same map. The keys are paths relative to the top
  // folder, so equal names in different folders stay apart.
  void Take(const fs::path& folder, std::map<std::string, Entry>& files) const {
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
      struct stat info {};
      ::lstat(e.path().c_str(), &info);
      Entry entry;
      // The mask keeps the set-id and sticky bits along with the nine permission bits.
      entry.mode = info.st_mode & 07777;
      entry.size = static_cast<uintmax_t>(info.st_size);
      // lstat describes the link itself, so a link to a folder is recorded here and never entered,
      // and the looped links cannot trap the walk.
      if (S_ISLNK(info.st_mode)) {
        entry.kind = "link";
        entry.link = fs::read_symlink(e.path()).string();
      } else if (S_ISDIR(info.st_mode)) {
        entry.kind = "folder";
        Take(e.path(), files);
      } else if (S_ISFIFO(info.st_mode)) {
        entry.kind = "pipe";
      } else {
        entry.kind = "file";
        // A snapshot is taken after every case, and reading a gigabyte each time would swamp the
        // test.
        if (e.path().filename() != "huge.bin") {
          std::ifstream in(e.path(), std::ios::binary);
          std::stringstream s;
          s << in.rdbuf();
          entry.bytes = s.str();
        }
      }
      files[e.path().lexically_relative(dir).string()] = entry;
    }
  }
};

// Runs each command line as its own process and checks four things: it ends in time, with the
// expected status, with the expected words on standard error, and with the folder as it was.
TEST_F(CliBadInput, EveryCommandRefusesWithAMessageAndChangesNoFile) {
  const std::string fifo = At("fifo"), folder = At("folder"), loop = At("loop1");
  const std::string huge = At("huge.bin"), binary = At("binary.bin"), missing = At("none.txt");
  // 0xFF occurs nowhere in UTF-8, and the ESC after it would clear a terminal if a message printed
  // the name as it is.
  const std::string notUtf8 = At("\xFF\x1B[2J.txt");
  const std::string notUtf8Shown = At("\\xFF\\u001B[2J.txt");
  // The folder "none" is never created, so the failure is about the folder and not the file.
  const std::string inNoFolder = At("none/keys.txt");
  const std::vector<std::string> z90 = {"--demo", "--address", "5"};
  // Takes head by value and appends to that copy, so the shared z90 options stay unchanged between
  // cases.
  const auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // keys("import", f) gives: keys import --demo --address 5 f --yes. With --yes the question about
  // replacing a file cannot be what stops the command.
  const auto keys = [&](const std::string& action, const std::string& file) {
    return with({"keys", action}, with(z90, {file, "--yes"}));
  };
  const auto hex = [&](const std::string& command, const std::string& file) {
    return with({command}, with(z90, {file, "--yes"}));
  };
  // Endings that follow the closing quote of a file name. The openings further down end with the
  // opening quote, so a full message is read + folder + "»" + isFolder.
  const std::string notRegular = ": это не обычный файл";
  const std::string isFolder = ": это папка";
  const std::string isLoop = ": слишком много символических ссылок";
  const std::string noFile = ": нет такого файла или папки";
  const std::string noReader = ": это канал, который никто не читает";
  const std::string tooLong = "Файл длиннее любой таблицы ключей";
  const std::string emptyName = "нужно имя ФАЙЛА, а не пустая строка";
  const std::string emptyValue = "нужно значение, а не пустая строка";
  const std::string badAddress = "Ключу --address нужен адрес на шине от 1 до 255";
  const std::string badNumber = "НОМЕР для дозвона: от 1 до 13 знаков, только цифры и «+»";
  const std::string read = "Не могу прочитать файл «", write = "Не могу записать файл «";
  const std::string scene = "Не могу прочитать сцену «", trace = "Не могу записать трассу «";
  const std::string capture = "Не могу записать захват обмена «";

  struct Case {
    std::vector<std::string> args;
    int status;
    // Looked for anywhere in standard error, so it may be just the telling part of a longer
    // message.
    std::string message;
  };
  // Status 2 goes with a command line that is wrong in itself: an empty name, a value out of
  // range, an unknown word. Status 1 goes with a well-formed line whose file, port or device turns
  // out unusable. A new case should keep to this split.
  const Case cases[] = {
      // Key files.
      {keys("import", missing), 1, "Нет файла"},
      {keys("import", ""), 2, "Команде keys " + emptyName},
      {keys("export", ""), 2, "Команде keys " + emptyName},
      {keys("import", huge), 1, tooLong},
      {keys("import", binary), 1, "Нет ключей"},
      {keys("import", fifo), 1, read + fifo + "»" + notRegular},
      {keys("export", fifo), 1, write + fifo + "»" + notRegular},
      {keys("import", folder), 1, read + folder + "»" + isFolder},
      {keys("export", folder), 1, write + folder + "»" + isFolder},
      {keys("import", loop), 1, read + loop + "»" + isLoop},
      {keys("export", loop), 1, write + loop + "»" + isLoop},
      {keys("import", notUtf8), 1, "Нет файла"},
      {keys("export", inNoFolder), 1, write + inNoFolder + "»" + noFile},
      {keys("import", "/dev/zero"), 1, read + "/dev/zero»" + notRegular},
      {keys("rename", At("keys.txt")), 2, "Команде keys нужны export или import"},
      // An existing key file is replaced only with --yes, also through a link.
      {with({"keys", "export"}, with(z90, {At("keys.txt")})), 1, "Такой файл уже имеется"},
      {with({"keys", "export"}, with(z90, {At("link.txt")})), 1, "Такой файл уже имеется"},
      {{"keys", "export", "--demo", "--address", "12", At("keys.txt"), "--yes"}, 1,
       "Устройство по адресу 12 не контроллер Z90"},
      // Memory images.
      {hex("load-hex", missing), 1, "Нет файла"},
      {hex("load-hex", ""), 2, "Команде load-hex " + emptyName},
      {hex("save-hex", ""), 2, "Команде save-hex " + emptyName},
      {hex("load-hex", huge), 1, "Не могу прочитать файл «" + huge + "»: файл слишком велик"},
      {hex("load-hex", binary), 1, "Неверный НЕХ"},
      {hex("load-hex", fifo), 1, read + fifo + "»" + notRegular},
      {hex("save-hex", fifo), 1, write + fifo + "»" + notRegular},
      {hex("load-hex", folder), 1, read + folder + "»" + isFolder},
      {hex("save-hex", folder), 1, write + folder + "»" + isFolder},
      {hex("load-hex", loop), 1, read + loop + "»" + isLoop},
      {hex("save-hex", loop), 1, write + loop + "»" + isLoop},
      {hex("load-hex", notUtf8), 1, "Нет файла"},
      {hex("save-hex", inNoFolder), 1, write + inNoFolder + "»" + noFile},
      {with({"save-hex"}, with(z90, {At("image.hex")})), 1, "Такой файл уже имеется"},
      {{"save-hex", "--demo", "--address", "7", At("image.hex"), "--yes"}, 1,
       "По адресу 7 ни одно устройство не ответило"},
      // Scenes.
      {{"scan", "--sim", missing}, 1, scene + missing + "»" + noFile},
      {{"scan", "--sim", ""}, 2, "Ключу --sim " + emptyValue},
      {{"scan", "--sim", huge}, 1, scene + huge + "»: файл слишком велик"},
      {{"scan", "--sim", binary}, 1, "«" + binary + "»: строка 1, столбец 1: ошибка синтаксиса JSON"},
      {{"scan", "--sim", fifo}, 1, scene + fifo + "»" + notRegular},
      {{"scan", "--sim", At("scene.json")}, 1, "ошибка синтаксиса JSON, прочитано «\"Z\\xFF»"},
      {{"events", "--sim", folder}, 1, scene + folder + "»" + isFolder},
      {{"show", "gsm", "--sim", loop, "--address", "12"}, 1, scene + loop + "»" + isLoop},
      {{"scan", "--sim", notUtf8}, 1, scene + notUtf8Shown + "»" + noFile},
      {{"simulate", "--scene", fifo, "--pty"}, 1, scene + fifo + "»" + notRegular},
      {{"simulate", "--scene", "", "--pty"}, 2, "Ключу --scene " + emptyValue},
      // Traces and captures.
      {{"scan", "--demo", "--trace", ""}, 2, "Ключу --trace " + emptyValue},
      {{"scan", "--demo", "--capture", ""}, 2, "Ключу --capture " + emptyValue},
      {{"scan", "--demo", "--trace", fifo}, 1, trace + fifo + "»" + noReader},
      {{"scan", "--demo", "--capture", fifo}, 1, capture + fifo + "»" + noReader},
      {{"scan", "--demo", "--trace", folder}, 1, trace + folder + "»" + isFolder},
      {{"scan", "--demo", "--capture", loop}, 1, capture + loop + "»" + isLoop},
      {{"scan", "--demo", "--trace", At("none/\xFF")}, 1,
       trace + At("none/\\xFF") + "»" + noFile},
      // A mistake later on the line leaves the trace and the capture named before it alone.
      {{"save-hex", "--demo", "--trace", At("trace.txt"), "--capture", At("capture.pcapng"),
        "--address", "5"},
       2, "Команде save-hex нужны ключ --address, ФАЙЛ"},
      // Ports.
      {{"scan", "--port", ""}, 2, "Ключу --port " + emptyValue},
      {{"scan", "--port", fifo}, 1, "Порт не открыт: «" + fifo + "» не является последовательным портом"},
      {{"scan", "--port", folder}, 1, "Порт не открыт: «" + folder + "» не является последовательным портом"},
      {{"scan", "--port", binary}, 1, "Порт не открыт: «" + binary + "» не является последовательным портом"},
      // Values.
      {{"save-hex", "--demo", "--address", "0", At("image.hex")}, 2, badAddress + ", а не «0»"},
      {{"keys", "export", "--demo", "--address", "300", At("keys.txt")}, 2,
       badAddress + ", а не «300»"},
      {{"show", "keys", "--demo", "--address", "five"}, 2, badAddress + ", а не «five»"},
      {{"show", "weather", "--demo", "--address", "5"}, 2, "Неизвестный вид «weather»"},
      {{"scan", "--demo", "--only", "1,,2"}, 2, "Ключу --only нужны адреса на шине от 1 до 255"},
      {{"scan", "--demo", "--fast", "--search-wait", "-1"}, 2,
       "Ключу --search-wait нужно число миллисекунд от 1 до 10000"},
      {{"gsm", "dial", "--demo", "--address", "12", "12345678901234567890"}, 2,
       badNumber + ", а не «12345678901234567890»"},
      {{"gsm", "dial", "--demo", "--address", "12", "+7abc"}, 2, badNumber + ", а не «+7abc»"},
      {{"gsm", "dial", "--demo", "--address", "12", "+7\x1B[2J"}, 2,
       badNumber + ", а не «+7\\u001B[2J»"},
      {{"gsm", "dial", "--demo", "--address", "12", ""}, 2, badNumber + ", а не «»"},
      {{"scan", "--demo", "extra"}, 2, "Команде scan не нужно слово «extra»"},
      {{"events", "--demo", "\xFF"}, 2, "Команде events не нужно слово «\\xFF»"},
      {{"scan", "--demo", "--\x1B]0;x\x07"}, 2, "Неизвестный ключ «--\\u001B]0;x\\u0007»"},
      {{"--screenshot", ""}, 2, "Ключу --screenshot " + emptyValue},
      {{"\xD0"}, 2, "Неизвестная команда «\\xD0»"},
  };

  // Taken once and never renewed, so a file changed by one command also fails every case after it:
  // the first failure names the culprit.
  const auto before = Snapshot();
  for (const Case& c : cases) {
    std::string line;
    // The arguments hold raw escape bytes, which must not reach the test's own output either.
    for (const std::string& a : c.args) line += " " + tvm::OneLineText(a);
    const tvm::testing::CliResult run = tvm::testing::RunCli(TM_CLI_PATH, c.args, 30s);
    EXPECT_FALSE(run.hung) << line;
    EXPECT_EQ(run.status, c.status) << line << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << line << "\n" << run.err;
    // The cases quote ESC, BEL and 0xFF back to the user, so this fails if any path of the program
    // prints an argument or file name unescaped.
    EXPECT_TRUE(tvm::IsTerminalText(run.err)) << line << "\n" << tvm::OneLineText(run.err);
    EXPECT_EQ(Snapshot(), before) << line;
  }
}

}  // namespace
