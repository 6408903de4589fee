#include "door/timers.h"

namespace door {

TimeLimit timeLimit;
void (*buttonStyleChanged)() = nullptr;

void TickTimer::Start(uint16_t limit) { limitTicks = limit; }
uint16_t TickTimer::Elapsed() const { return 0; }
bool TickTimer::Expired() const { return Elapsed() >= limitTicks; }

void ClockTimer::Init() {}
void ClockTimer::Init(int32_t limit) { limitSeconds = limit; }
void ClockTimer::InitAt(uint8_t, uint8_t) {}
void ClockTimer::InitAt(uint8_t, uint8_t, int32_t limit) { limitSeconds = limit; }
void ClockTimer::Stop() {}
void ClockTimer::Pause() {}
void ClockTimer::Resume() {}
int32_t ClockTimer::Elapsed() const { return 0; }
int32_t ClockTimer::Remaining() const { return limitSeconds - Elapsed(); }
bool ClockTimer::Expired() const { return Elapsed() >= limitSeconds; }

void TimeLimit::Init(int32_t limit) { ClockTimer::Init(limit); }
void TimeLimit::InitAt(uint8_t h, uint8_t m, int32_t limit) { ClockTimer::InitAt(h, m, limit); }
void TimeLimit::SetPlace(int16_t, int16_t, int16_t, int16_t) {}
void TimeLimit::Refresh() {}
bool TimeLimit::Expired() const { return false; }

TimeDisplay TimeDisplayFor(int32_t, bool) { return {0, true}; }

void StartTimers() {}

}  // namespace door
