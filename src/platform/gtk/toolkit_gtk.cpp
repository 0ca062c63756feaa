#include "platform/toolkit.hpp"

namespace velquora::platform {

base::Result<std::unique_ptr<Toolkit>> create_toolkit()
{
    return base::fail("the GTK toolkit is not available yet");
}

}  // namespace velquora::platform
