/*
 * Finds the module that contains this code from the address of its own function, without adding a
 * reference to release later.
 */
#include "platform/win32/module_handle.hpp"

namespace velquora::platform::win32 {

HINSTANCE this_module()
{
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&this_module), &module);
    return module;
}

}  // namespace velquora::platform::win32
