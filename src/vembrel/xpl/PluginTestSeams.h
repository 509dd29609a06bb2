#pragma once
// Addresses and periods the plugin uses, changed by tests and benchmarks that load the plugin in a
// host program: they are read from the environment at enable. Unset variables leave the system's
// own values.
//
//   TARVELIN_XPL_UILINK_ADDRESS         address the UI link listens on ("0.0.0.0")
//   TARVELIN_XPL_UILINK_PORT            its port (4827)
//   TARVELIN_XPL_SETTINGS_DIR           folder of the settings file (the executable's)
//   TARVELIN_XPL_AI_RELEASE_DELAY_MS    delay before the AI aircraft go back after a disconnect (1000)
//   TARVELIN_XPL_TRAFFIC_SILENCE_MS     silence after which a network aircraft is removed (30000)
//   TARVELIN_XPL_TRAFFIC_TIMEOUT_PERIOD_MS   how often silence is checked (1000)
//   TARVELIN_XPL_POSITION_PERIOD_MS     own position report period (5000)
//   TARVELIN_XPL_VOICE                  "recording": the core's stand-in instead of real voice
//
// Every seam that takes effect writes one line "Test seam active: NAME=value" to the plugin's log.

#include "vembrel/core/Vembrel.h"

class ZARNConnection;

// Changes `options` (the core's, set up by ConfigurePluginCore) and the connector's, the traffic
// manager's and `session`'s periods (the core's session, or null without one).
void ApplyPluginTestSeams(VembrelOptions& options, ZARNConnection* session);
