#include "platform/settings.h"

#include <cstdlib>

namespace platform {

std::string ApplyEnvironmentSettings(Machine& m, int argc, char** argv) {
  const char* time = std::getenv("GLINTFIELD_TIME");
  const char* scale = std::getenv("GLINTFIELD_TIMESCALE");
  if (time || scale) {
    int64_t start = -1;
    if (time && !ParseIsoDateTime(time, start))
      return std::string("GLINTFIELD_TIME is not a date and time: ") + time;
    double s = scale ? std::atof(scale) : 1.0;
    if (s <= 0) return std::string("GLINTFIELD_TIMESCALE is not a positive number: ") + scale;
    m.clock.SetReal(s, start);
    m.Reset();
  }
  return {};
}

}  // namespace platform
