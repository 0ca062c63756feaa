// Placeholder until the dialog exists.

#include "platform/win32/missing_runtime_dialog.hpp"

namespace velquora::platform::win32 {

void show_missing_runtime_dialog() {}

}  // namespace velquora::platform::win32
