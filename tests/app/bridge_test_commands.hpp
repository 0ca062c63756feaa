#pragma once
// Commands that only the bridge test pages call (bare names, so no capability is
// needed for them):
//
//   test_echo               {"body": {"json": V} | {"raw": [bytes]}, "headers": [[name, value]...],
//                            "keyMatches": bool}  (the invoke key itself is not echoed)
//   test_key                the invoke key, for pages that build requests by hand
//   test_big {kind, size}   JSON text of exactly `size` bytes: an object ("object") holding
//                           a quote and a backslash, or a string ("string")
//   test_stream {channel, items}
//                           sends each item on the channel, then closes it; an item is
//                           {"json": V}, {"jsonSize": n} (a JSON string of n bytes) or
//                           {"rawSize": n} (bytes i*7 mod 256); answers, per item,
//                           whether it was queued for fetching
//   test_emit {emits}       native emits, in order: {event, payload?, target?}; without
//                           a target to everyone

#include "bridge/invoke.hpp"

namespace velquora::app::page_test {

bridge::AppCommandHandler bridge_test_commands();

}  // namespace velquora::app::page_test
