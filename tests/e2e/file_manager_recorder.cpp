// A file manager that only listens: owns org.freedesktop.FileManager1 on the
// session bus and writes one line per ShowItems call to a file ("ShowItems" and
// the URIs, tab-separated), then answers as a file manager does.
//
//   velquora_file_manager_recorder LOG_FILE
// It prints "ready" once it owns the name and runs until killed.

#include <cstdio>
#include <string>

#include <gio/gio.h>

namespace {

constexpr const char* introspection = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

std::string log_path;

void called(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer)
{
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    std::string line = method;
    const gchar* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri))
        line += std::string("\t") + uri;
    g_variant_iter_free(uris);
    if (FILE* file = std::fopen(log_path.c_str(), "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void acquired(GDBusConnection*, const gchar*, gpointer)
{
    std::printf("ready\n");
    std::fflush(stdout);
}

void lost(GDBusConnection*, const gchar*, gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

void bus_ready(GDBusConnection* connection, const gchar*, gpointer)
{
    static const GDBusInterfaceVTable table{called, nullptr, nullptr, {}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", node->interfaces[0],
                                      &table, nullptr, nullptr, nullptr);
    g_dbus_node_info_unref(node);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LOG_FILE\n", argv[0]);
        return 2;
    }
    log_path = argv[1];
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE, bus_ready,
                   acquired, lost, loop, nullptr);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 1;
}
