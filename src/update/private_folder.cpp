/*
 * Wraps the base library's temporary folder lookup for the update code.
 */
#include "update/private_folder.hpp"

#include "base/file_system.hpp"

namespace velquora::update {

base::Result<base::Path> system_temp_folder()
{
    return base::temp_folder();
}

}  // namespace velquora::update
