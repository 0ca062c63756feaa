// File drags over a web view, driven for real: a second GTK window in this
// process offers a temporary file as a drag source and xdotool moves the pointer
// (XTEST) from it over the web view, so the drag goes through XDND under openbox.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gtk_test_support.hpp"

namespace velquora::platform {
namespace {

using testing::make_web_view;
using testing::run_until;
using testing::toolkit;

namespace we = window_event;

// A small toplevel at the top left whose whole area starts a drag of `uri`.
class DragSource {
  public:
    explicit DragSource(std::string uri) : uri_(std::move(uri))
    {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), "drag source");
        gtk_window_set_default_size(GTK_WINDOW(window_), 160, 160);
        gtk_window_move(GTK_WINDOW(window_), 0, 0);
        GtkWidget* area = gtk_event_box_new();
        gtk_container_add(GTK_CONTAINER(window_), area);
        // GTK builds its own target list from this entry, so a local is enough. The cast is there
        // because the struct's field is a plain `char*`.
        GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
        gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
        // The handler gets `this` as user data, so the object must keep its address while the
        // window lives; the deleted copy operations also rule out moves.
        g_signal_connect(area, "drag-data-get", G_CALLBACK(&DragSource::on_get), this);
        gtk_widget_show_all(window_);
    }
    // Takes the event box and its signal handler down with the window, so no later drag can call
    // on_get with a dangling pointer.
    ~DragSource() { gtk_widget_destroy(window_); }
    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;

    [[nodiscard]] GtkWidget* window() const { return window_; }

  private:
    static void on_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self)
    {
        const std::string& uri = static_cast<DragSource*>(self)->uri_;
        // The call reads up to the null entry and copies the strings into the selection, so the
        // array may end with this function.
        gchar* uris[] = {const_cast<gchar*>(uri.c_str()), nullptr};
        gtk_selection_data_set_uris(data, uris);
    }

    std::string uri_;
    GtkWidget* window_ = nullptr;
};

// The screen position of the client area of the toplevel titled `title`.
std::optional<PhysicalPosition> origin_of(std::string_view title)
{
    // Stays empty until a window with this title has been realized, which lets a caller poll for
    // it. If titles repeat, the last one in the list wins.
    std::optional<PhysicalPosition> origin;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        const char* name = gtk_window_get_title(window);
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
        if (name != nullptr && title == name && gdk != nullptr) {
            int x = 0;
            int y = 0;
            gdk_window_get_origin(gdk, &x, &y);
            origin = PhysicalPosition{x, y};
        }
    }
    // Frees the list nodes; the windows in it are not owned here.
    g_list_free(toplevels);
    return origin;
}

// Holds a drag source and a target window with a web view, side by side on one screen. SetUp
// measures both origins, drag_through turns them into pointer moves, and the window's event
// handler collects the drag events that the tests then read.
class GtkFileDrag : public ::testing::Test {
  protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / fmt::format("vq-drag-{}", getpid());
        std::filesystem::create_directories(dir_);
        // The space matters: it travels as `%20` in the URI, so the path the tests compare also
        // shows that it was decoded again.
        file_ = dir_ / "dropped file.txt";
        std::ofstream(file_) << "dropped";
        (void)toolkit();  // GTK is up before the source is made
        gchar* uri = g_filename_to_uri(file_.c_str(), nullptr, nullptr);
        ASSERT_NE(uri, nullptr);
        source_ = std::make_unique<DragSource>(uri);
        g_free(uri);

        WindowOptions options;
        options.label = "drops";
        options.title = "file drag target";
        options.inner_size = {400, 300};
        // Starts to the right of the 160 pixel wide source, so the two windows do not overlap and
        // each can be hit by the pointer.
        options.position = LogicalPosition{300, 0};
        options.drag_drop_enabled = true;
        auto made = toolkit().create_window(options);
        ASSERT_TRUE(made) << made.error().text();
        window_ = *made;
        window_->on_event([this](const WindowEvent& event) {
            if (std::holds_alternative<we::DragEnter>(event) || std::holds_alternative<we::DragOver>(event) ||
                std::holds_alternative<we::DragDrop>(event) || std::holds_alternative<we::DragLeave>(event)) {
                drags_.push_back(event);
            }
        });
        WebViewOptions view_options;
        view_options.label = "drops";
        auto view = make_web_view(*window_, view_options);
        ASSERT_TRUE(view) << view.error().text();
        view_ = *view;

        // The window may be mapped at another place first and moved afterwards, so its origin
        // counts once x has reached the requested 300.
        ASSERT_TRUE(run_until([&] {
            target_ = origin_of("file drag target");
            start_ = origin_of("drag source");
            return target_ && start_ && target_->x >= 300;
        }));
        // The condition never holds, so this runs the loop for the whole second; the false result
        // is expected and dropped.
        run_until([] { return false; }, std::chrono::seconds(1));  // let both windows settle
    }

    void TearDown() override
    {
        // The view goes before its window, and the file stays until the source that offers it is
        // gone.
        view_.reset();
        window_.reset();
        source_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Presses on the source, moves through `points` (relative to the web view) and
    // releases at the last one; runs the loop until `done` holds.
    void drag_through(const std::vector<PhysicalPosition>& points, const std::function<bool()>& done)
    {
        const int x0 = start_->x + 40;
        const int y0 = start_->y + 40;
        // With the source at (0, 0) the button goes down at (40, 40) and the pointer moves to (50,
        // 50) and (70, 70), still inside the source. GTK starts a drag after the pointer has
        // travelled past its threshold, so a press alone would not do.
        std::string script = fmt::format("xdotool mousemove {} {} sleep 0.3 mousedown 1 sleep 0.2 mousemove "
                                         "{} {} sleep 0.2 mousemove {} {} sleep 0.2",
                                         x0, y0, x0 + 10, y0 + 10, x0 + 30, y0 + 30);
        for (const auto& p : points) {
            script += fmt::format(" mousemove {} {} sleep 0.3", target_->x + p.x, target_->y + p.y);
        }
        script += " mouseup 1";
        int status = -1;
        // Runs on its own thread because both ends of the drag are served by the loop on this one;
        // a blocking `system` call here would stall the drag.
        std::thread driver([&] { status = std::system(script.c_str()); });
        // Kept in a variable so that the join comes before the assertions: a fatal one returns at
        // once, and destroying a thread that is still joinable ends the process. The join also
        // makes `status` readable without a lock.
        const bool finished = run_until(done, std::chrono::minutes(3));
        driver.join();
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(finished) << drags_.size() << " drag events";
    }

    // `kind` is passed for its type alone, as in `last_is(we::DragDrop{})`; its value is not
    // looked at. False while nothing was recorded.
    [[nodiscard]] bool last_is(auto kind) const
    {
        return !drags_.empty() && std::holds_alternative<decltype(kind)>(drags_.back());
    }

    std::filesystem::path dir_;
    std::filesystem::path file_;
    std::unique_ptr<DragSource> source_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<WebView> view_;
    // Both origins are measured once in SetUp, so the windows must stay where they are during a
    // drag.
    std::optional<PhysicalPosition> target_;
    std::optional<PhysicalPosition> start_;
    std::vector<WindowEvent> drags_;
};

TEST_F(GtkFileDrag, ReportsEnterOverAndDropWithThePathsInWebViewPixels)
{
    drag_through({{60, 60}, {80, 70}, {100, 80}}, [&] { return last_is(we::DragDrop{}); });

    const std::vector<std::string> paths{file_.string()};
    const auto* enter = std::get_if<we::DragEnter>(&drags_.front());
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->paths, paths);
    const auto& drop = std::get<we::DragDrop>(drags_.back());
    EXPECT_EQ(drop.paths, paths);
    // drag_through added the window's origin to the last point; getting (100, 80) back shows that
    // the event is relative to the web view, not to the screen.
    EXPECT_EQ(drop.position, (PhysicalPosition{100, 80}));
    // Only moves in between: in particular no leave before the drop.
    ASSERT_GE(drags_.size(), 3U);
    // Skips the first and the last event: with five recorded, indices 1 to 3 are checked.
    for (std::size_t i = 1; i + 1 < drags_.size(); ++i) {
        EXPECT_TRUE(std::holds_alternative<we::DragOver>(drags_[i])) << i;
    }
    const auto* last_over = std::get_if<we::DragOver>(&drags_[drags_.size() - 2]);
    ASSERT_NE(last_over, nullptr);
    EXPECT_EQ(last_over->position, (PhysicalPosition{100, 80}));
}

TEST_F(GtkFileDrag, ReportsLeaveWhenTheDragGoesBackOut)
{
    // Back over the source (left of the web view), released there.
    drag_through({{60, 60}, {80, 70}, {-200, 60}}, [&] { return last_is(we::DragLeave{}); });

    ASSERT_TRUE(std::holds_alternative<we::DragEnter>(drags_.front()));
    // With the target at x 300, the point -200 is screen x 100, which is over the source; the
    // release there must not count as a drop on the web view.
    for (const auto& event : drags_) {
        EXPECT_FALSE(std::holds_alternative<we::DragDrop>(event));
    }
}

}  // namespace
}  // namespace velquora::platform
