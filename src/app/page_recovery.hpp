#pragma once
// What the program does when the process rendering a window's pages goes away: it
// says so on standard error and reloads the page, so the window is never left
// blank. A page that keeps losing its process gets the offline page instead, and
// after that the program stops trying until the losses are further apart.

#include <chrono>
#include <functional>

#include "shell/app.hpp"

namespace velquora::app {

// Losses of one web view within this time count together.
inline constexpr std::chrono::seconds process_loss_window{60};
// The loss that shows the offline page; earlier ones reload, later ones are only reported.
inline constexpr std::size_t process_loss_for_offline_page = 3;

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

shell::ProcessGoneHook make_page_recovery_hook(SteadyNow now = &std::chrono::steady_clock::now);

}  // namespace velquora::app
