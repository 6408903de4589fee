// The drop files a BBS leaves for the door (DOOR.SYS, PCBOARD.SYS, DOOR32.SYS,
// DORINFO1.DEF), read by the program's start-up (every unit started, then OpenDoor) on a
// fresh machine.
//
// Input: byte 0 chooses the files (bits 0-2, from kFiles below: the same bytes under one
// name or two) and the BBS's command line (bits 3-5, from kCommandLines, each with -p
// naming the node's directory C:\NODE, or entry 5 the first file itself); the rest is the
// file. COM1 is plugged in with no line behind it, as a setting would, so a call on it
// ends at the carrier check, and a DOOR32.SYS comm handle never reaches a descriptor of
// this process.
//
// Checked: exit code 0 (start-up done) or 1 (a start-up failure, the carrier); the
// user name at most 25 characters without control characters; the port and speed
// settings within their ranges; the drop files read, never written, and nothing else
// made on the drive.
#include <set>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/timers.h"
#include "fuzz_support.h"
#include "game/game_main.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/settings/settings.h"

namespace {

// The files the bytes are written to (a second name: the same bytes there too).
const std::vector<std::string> kFiles[8] = {
    {"DOOR.SYS"},     {"PCBOARD.SYS"},  {"DOOR32.SYS"},   {"DOOR.SYS", "PCBOARD.SYS"},
    {"DORINFO1.DEF"}, {"door32.sys", "DORINFO1.DEF"},   {"DORINFO2.DEF"}, {"dorinfo1.def"},
};
const std::vector<std::string> kCommandLines[8] = {
    {"-pC:\\NODE\\"},
    {"-pC:\\NODE\\", "-f"},
    {"-pC:\\NODE\\", "-d"},
    {"-pC:\\NODE\\", "-s19200"},
    {"-pC:\\NODE\\", "-t15", "Given", "Name"},
    {},  // -p names the first file itself
    {"-pC:\\NODE\\", "-c0"},
    {"-pC:\\NODE\\", "-l", "-n"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  platform::Machine& m = fuzz::FreshMachine();
  fuzz::EmptyDrive();
  fuzz::fs::create_directories(fuzz::DriveDir() / "NODE");
  const std::vector<std::string>& names = kFiles[data[0] & 7];
  for (const std::string& name : names) fuzz::WriteFile(fuzz::DriveDir() / "NODE" / name, file);
  auto before = fuzz::DriveContents();

  std::string error = platform::PlugComPort(m, 1, "none");
  fuzz::Check(error.empty(), "COM1: " + error);
  platform::keyboard::EndInput();  // nobody types at the node

  std::vector<std::string> args = {"glintfield"};
  const std::vector<std::string>& line = kCommandLines[(data[0] >> 3) & 7];
  args.insert(args.end(), line.begin(), line.end());
  if (line.empty()) args.push_back("-pC:\\NODE\\" + names[0]);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  int code = m.Run([&] {
    game::StartUnits(int(argv.size()), argv.data());
    door::OpenDoor();
  });

  fuzz::Trace("exit code " + std::to_string(code) + ", port " + std::to_string(door::doorParams.comPort) +
              ", user " + door::doorParams.userName);
  fuzz::Check(code == 0 || code == 1, "exit code " + std::to_string(code));
  const door::DoorParams& p = door::doorParams;
  fuzz::CheckUserName(p.userName);
  if (code == 0) {
    fuzz::Check(!p.userName.empty(), "started without a user name");
    fuzz::Check(p.comPort <= comm::kPortCount, "port slot " + std::to_string(p.comPort));
    fuzz::Check(p.portSpeedCode <= 14 && p.connectSpeedCode <= 14, "speed code out of range");
    fuzz::Check(p.remote == (p.comPort > 0), "remote without a port, or a port without a call");
  }
  fuzz::Check(fuzz::DriveContents() == before, "files on the drive changed");

  fuzz::StopMachine();
  return 0;
}
