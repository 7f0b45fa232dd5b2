// The inter-packet delay entry ("KR41InterPacketDelay" in "Settings"), raised whenever a batch
// packet was lost. Nothing in the library paces its sends by it: it is kept for the gauge
// software that reads the same store. The library has no store of its own; a host may give one.
#pragma once

#include "platform/settings.h"

namespace ombrix {

// The store used by the two operations below; none (null) by default.
void SetSettingsStore(platform::SettingsStore* store);
platform::SettingsStore* GetSettingsStore();

// Raises the entry (missing: 1; 49 or more: 50; otherwise by 2), then SetGageKR41InterPacketDelay.
void handleKR41PacketLoss();
// Gives a missing entry its platform default (10 on Windows 2000).
void SetGageKR41InterPacketDelay();

}  // namespace ombrix
