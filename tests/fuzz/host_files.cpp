// The Corvane BBS host's files, CONFIG.CV2 and USER.CV2, read by the program's start-up
// (every unit started, then OpenDoor) on a fresh machine whose DOS environment says
// CVBBS=C:\NODE, where both files are.
//
// Input: byte 0 bit 0 loads the host's resident service (without a caller's line);
// the next 6,858 bytes are CONFIG.CV2 (a shorter input gives a shorter file), the rest
// USER.CV2 (none when nothing is left). tools/cv2_make builds valid pairs (seeds).
//
// Checked: exit code 0, 1, 2 (a host file too short for what its header says) or 255
// (a key asked for at the node, where nobody types);
// the user name at most 25 characters without control characters; USER.CV2 never
// written; CONFIG.CV2 as it was or changed by the format upgrades only (the protocol
// table moved down under the three Xmodems, the bytes the second upgrade clears, the
// two flags); nothing else made on the drive.
#include <memory>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/host_files.h"
#include "fuzz_support.h"
#include "game/game_main.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/devices/host_service.h"

namespace {

namespace cv2 = door::cv2;

// CONFIG.CV2 as the upgrades would leave it.
std::string Upgraded(std::string c) {
  constexpr size_t kEntry = cv2::kProtocolEntrySize;
  if (c[cv2::kProtocolUpgradeDone] == 0) {
    std::string table = c.substr(cv2::kProtocolTable, 12 * kEntry);
    std::string top(3 * kEntry, '\0');
    const char* names[] = {"Xmodem", "Xmodem/CRC", "Xmodem/1K"};
    for (size_t i = 0; i < 3; ++i) {
      top[i * kEntry] = char(std::strlen(names[i]));
      top.replace(i * kEntry + 1, std::strlen(names[i]), names[i]);
      top[i * kEntry + cv2::kProtocolCode] = char(i + 1);
    }
    c.replace(cv2::kProtocolTable, 15 * kEntry, top + table);
    c[cv2::kProtocolUpgradeDone] = 1;
  }
  if (c[cv2::kSecondUpgradeDone] == 0) {
    c[cv2::kSecondUpgradeDone] = 1;
    for (uint16_t offset : cv2::kClearedBySecondUpgrade) c[offset] = 0;
  }
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool hostLoaded = data[0] & 1;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string config(rest.substr(0, door::kHostConfigSize));
  std::string_view user = rest.substr(config.size());

  platform::Machine& m = fuzz::FreshMachine();
  fuzz::EmptyDrive();
  fuzz::fs::path node = fuzz::DriveDir() / "NODE";
  fuzz::fs::create_directories(node);
  fuzz::WriteFile(node / door::kHostConfigName, config);
  if (!user.empty()) fuzz::WriteFile(node / door::kHostUserName, user);
  auto before = fuzz::DriveContents();
  platform::SetProgramEnvironment(m, {{"CVBBS", "C:\\NODE"}}, m.programPath);
  platform::keyboard::EndInput();  // nobody types at the node
  std::unique_ptr<platform::HostService> host;
  if (hostLoaded) host = std::make_unique<platform::HostService>(m, nullptr);

  char name[] = "glintfield";
  char* argv[] = {name};
  int code = m.Run([&] {
    game::StartUnits(1, argv);
    door::OpenDoor();
  });

  fuzz::Trace("exit code " + std::to_string(code) + (door::doorParams.hostResident ? ", under the host" : "") +
              ", user " + door::doorParams.userName);
  fuzz::Check(code == 0 || code == 1 || code == 2 || code == 255, "exit code " + std::to_string(code));
  fuzz::CheckUserName(door::doorParams.userName);
  auto after = fuzz::DriveContents();
  fuzz::Check(after.size() == before.size(), "files were made or removed on the drive");
  for (size_t i = 0; i < after.size(); ++i) {
    fuzz::Check(after[i].first == before[i].first, "files were made or removed on the drive");
    if (after[i].second == before[i].second) continue;
    fuzz::Check(after[i].first == (node / door::kHostConfigName).string(),
                after[i].first + " was written");
    fuzz::Check(after[i].second == Upgraded(config), "CONFIG.CV2 changed beyond its upgrades");
  }

  fuzz::StopMachine();
  host.reset();
  return 0;
}
