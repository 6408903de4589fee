// cv2_make: writes a Corvane BBS node's CONFIG.CV2 and a USER.CV2 with the caller's
// record, for trying the door under the host (see the sysop's guide) and for tests.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "host_files_builder.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  hostfiles::Command command;
  // A caller who logs on now has the minutes allowed still ahead.
  std::time_t now = std::time(nullptr);
  if (std::tm* local = std::localtime(&now)) {
    command.settings.logonHour = uint8_t(local->tm_hour);
    command.settings.logonMinute = uint8_t(local->tm_min);
  }
  std::string error;
  if (!hostfiles::ParseCommand(args, command, error)) {
    std::fprintf(stderr, "cv2_make: %s\n\n%s", error.c_str(), hostfiles::kUsage);
    return 2;
  }
  if (command.help) {
    std::fputs(hostfiles::kUsage, stdout);
    return 0;
  }
  std::string userFile;
  if (!hostfiles::UserFilePath(command, userFile, error)) {
    std::fprintf(stderr, "cv2_make: %s\n", error.c_str());
    return 2;
  }
  std::string config = command.dir + "/" + door::kHostConfigName;
  if (!hostfiles::WriteBytes(config, hostfiles::BuildConfig(command.settings), error) ||
      !hostfiles::WriteBytes(userFile, hostfiles::BuildUserFile(command.settings), error)) {
    std::fprintf(stderr, "cv2_make: %s\n", error.c_str());
    return 1;
  }
  std::printf("wrote %s and %s\n", config.c_str(), userFile.c_str());
  return 0;
}
