#include <clocale>
#include <string_view>

#include <gtk/gtk.h>

#include "platform/gtk/backend_gtk.hpp"
#include "platform/gtk/dialogs_gtk.hpp"
#include "platform/gtk/menu_gtk.hpp"
#include "platform/gtk/monitor_gtk.hpp"
#include "platform/gtk/window_gtk.hpp"
#include "platform/toolkit.hpp"

namespace velquora::platform {

namespace gtk {

// --- UiQueue ----------------------------------------------------------------

void UiQueue::post(std::function<void()> task)
{
    bool unscheduled = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        tasks_.push_back(std::move(task));
        unscheduled = !std::exchange(scheduled_, true);
    }
    if (unscheduled) {
        schedule();
    }
}

void UiQueue::schedule()
{
    // The source keeps the queue alive until it has run.
    g_idle_add_full(G_PRIORITY_DEFAULT, &UiQueue::drain, new std::shared_ptr<UiQueue>(shared_from_this_()),
                    [](gpointer data) { delete static_cast<std::shared_ptr<UiQueue>*>(data); });
}

void UiQueue::close()
{
    // Destroyed after the lock is released: a task's destructor may post.
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
}

gboolean UiQueue::drain(gpointer data)
{
    auto& self = **static_cast<std::shared_ptr<UiQueue>*>(data);
    // The tasks queued when the source fired run now; tasks posted while they run
    // go to a fresh idle source, after them. Each is taken from the queue only when
    // its turn comes, and the ones behind it get a source of their own first: a task
    // that runs a nested main loop (a modal dialog) must not hold them up until it
    // returns, since that loop runs the source.
    std::size_t count = 0;
    {
        std::lock_guard lock(self.mutex_);
        count = self.tasks_.size();
        self.scheduled_ = false;
    }
    for (; count > 0; --count) {
        std::function<void()> task;
        {
            std::lock_guard lock(self.mutex_);
            if (self.tasks_.empty()) {
                break;  // closed, or run by the source of a nested loop
            }
            task = std::move(self.tasks_.front());
            self.tasks_.pop_front();
            if (!self.tasks_.empty() && !std::exchange(self.scheduled_, true)) {
                self.schedule();
            }
        }
        task();
    }
    return G_SOURCE_REMOVE;
}

// --- Backend ----------------------------------------------------------------

Backend::Backend() : queue_(UiQueue::make(std::this_thread::get_id())) {}

Backend::~Backend()
{
    queue_->close();
    for (auto& [key, entry] : contexts_) {
        if (entry->extra_ca != nullptr) {
            g_object_unref(entry->extra_ca);
        }
        g_object_unref(entry->context);
    }
}

std::string user_language()
{
    const gchar* const* names = g_get_language_names();
    std::string_view name = names != nullptr && names[0] != nullptr ? names[0] : "C";
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") {
        return "en-US";
    }
    std::string tag(name);
    for (auto& c : tag) {
        if (c == '_') {
            c = '-';
        }
    }
    return tag;
}

// --- Toolkit ----------------------------------------------------------------

namespace {

// The loop's state, shared with posted quit tasks that may outlive a run.
struct LoopState {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::mutex mutex;
    std::optional<int> quit_status;
    unsigned generation = 0;  // counts finished runs

    ~LoopState() { g_main_loop_unref(loop); }
};

class GtkToolkit final : public Toolkit {
  public:
    GtkToolkit()
        : backend_(std::make_shared<Backend>()), state_(std::make_shared<LoopState>()),
          menus_([this](int status) { quit(status); })
    {
    }

    int run() override
    {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->quit_status) {
                ++state_->generation;
                return *std::exchange(state_->quit_status, std::nullopt);
            }
        }
        g_main_loop_run(state_->loop);
        std::lock_guard lock(state_->mutex);
        ++state_->generation;
        return std::exchange(state_->quit_status, std::nullopt).value_or(0);
    }

    void quit(int status) override
    {
        unsigned generation = 0;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->quit_status) {
                return;
            }
            state_->quit_status = status;
            generation = state_->generation;
        }
        // Quitting from a task lets the current task finish first, and cannot be
        // lost to a loop that has not started yet. A run that already returned
        // (because quit came first) must not be ended by the stale task.
        backend_->queue()->post([state = state_, generation] {
            std::lock_guard lock(state->mutex);
            if (state->generation == generation) {
                g_main_loop_quit(state->loop);
            }
        });
    }

    void post(std::function<void()> task) override { backend_->queue()->post(std::move(task)); }
    void discard_tasks() override { backend_->queue()->close(); }
    [[nodiscard]] bool is_ui_thread() const override { return backend_->on_ui_thread(); }

    base::Result<std::shared_ptr<Window>> create_window(const WindowOptions& options) override
    {
        auto window = create_gtk_window(backend_, options);
        if (window) {
            menus_.add_window(*window);
        }
        return window;
    }

    [[nodiscard]] std::string locale_language() const override { return user_language(); }

    [[nodiscard]] base::Result<UserFolders> user_folders() const override
    {
        return UserFolders{g_get_user_data_dir(), g_get_user_cache_dir()};
    }

    base::Result<void> set_app_menu(const Menu& menu) override { return menus_.set_app_menu(menu); }
    base::Result<void> popup_menu(Window& window, const Menu& menu) override
    {
        return menus_.popup(window, menu);
    }
    base::Result<void> popup_menu_at(Window& window, const Menu& menu, const MenuPosition& at) override
    {
        return menus_.popup(window, menu, at);
    }
    void on_menu_event(MenuEventHandler handler) override { menus_.events().on_event(std::move(handler)); }
    void on_window_menu_event(const std::shared_ptr<Window>& window, MenuEventHandler handler) override
    {
        menus_.events().on_window_event(window, std::move(handler));
    }

    void show_message_dialog(const DialogRequest& request, const std::shared_ptr<Window>& parent,
                             std::function<void(DialogResult)> done) override
    {
        done(run_message_dialog(request, parent ? native_window(parent) : nullptr));
    }

    void show_file_dialog(const FileDialogRequest& request, const std::shared_ptr<Window>& parent,
                          std::function<void(FileDialogResult)> done) override
    {
        done(run_file_dialog(request, parent ? native_window(parent) : nullptr));
    }

    [[nodiscard]] std::vector<Monitor> monitors() const override { return gtk::all_monitors(); }
    [[nodiscard]] std::optional<Monitor> primary_monitor() const override { return gtk::primary_monitor(); }
    [[nodiscard]] base::Result<PhysicalPosition> cursor_position() const override
    {
        return gtk::pointer_position();
    }

  private:
    std::shared_ptr<Backend> backend_;
    std::shared_ptr<LoopState> state_;
    MenusGtk menus_;
};

}  // namespace

}  // namespace gtk

base::Result<std::unique_ptr<Toolkit>> create_toolkit()
{
    std::setlocale(LC_ALL, "");
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        return base::fail("cannot open a display for the user interface");
    }
    return std::make_unique<gtk::GtkToolkit>();
}

}  // namespace velquora::platform
