// veltconnect-window: the program's window, GTK 3 with a WebKitGTK 4.1 web view, as a program
// of its own so that only it loads the toolkit and the web engine. The program starts it with
// the address of its pages and hears from it through windowchannel.h.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "browserhost/window/downloadfile.h"
#include "browserhost/window/programicon.h"
#include "browserhost/window/windowchannel.h"
#include "browserhost/window/windowgeometry.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace velt::browserhost {

namespace {

// One event line to the program; the line ends at the first line break of the text.
void tell(std::string_view kind, const std::string& text) {
    std::string line(kind);
    line += text.substr(0, text.find_first_of("\r\n"));
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

struct windowlog {
    void operator()(const char* fmt, ...) const __attribute__((format(printf, 2, 3))) {
        char buf[2048];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        tell(windowlogline, buf);
    }
};
const windowlog log_;

constexpr int maxreloads = 3;              // reloads after the web process died
constexpr int maxpendingafterclose = 200;  // events handled after the window went down
constexpr int iconsizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr rect frameguess {0, 0, 10, 40};  // borders and title bar of a usual window manager

// The one window of the program; touched by the browser thread only.
struct browserwindow {
    bool open = false;
    std::string title;
    std::string url;
    rect place;  // the outer rectangle asked for
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool mapped = false;
    bool fitted = false;  // the frame of the window manager has been taken into account
    int reloads = 0;
    GMainLoop* loop = nullptr;
};

browserwindow& record() {
    static browserwindow w;
    return w;
}

bool toolkitup() {
    static const bool up = [] {
        // The program formats numbers itself; the desktop's locale must not change that.
        gtk_disable_setlocale();
        g_set_prgname("veltconnect");
        if (!gtk_init_check(nullptr, nullptr)) return false;
        // The class the desktop entry names (StartupWMClass), after the toolkit's own choice.
        gdk_set_program_class("veltconnect");
        return true;
    }();
    return up;
}

rect torect(const GdkRectangle& r) { return rect {r.x, r.y, r.width, r.height}; }

// The monitor the window opens on: the primary one, or the first.
bool monitorgeometry(rect& monitor, rect& workarea) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    if (!m) return false;
    GdkRectangle g, w;
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &w);
    monitor = torect(g);
    workarea = torect(w);
    return true;
}

GList* programicons() {
    GList* list = nullptr;
    std::string_view svg = programiconsvg();
    for (int size : iconsizes) {
        GError* error = nullptr;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type("image/svg+xml", &error);
        if (!loader) {
            log_("no icon: %s", error ? error->message : "no SVG loader");
            g_clear_error(&error);
            break;
        }
        gdk_pixbuf_loader_set_size(loader, size, size);
        bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg.data()), svg.size(), &error) &&
                  gdk_pixbuf_loader_close(loader, &error);
        if (ok) {
            if (GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader)) list = g_list_append(list, g_object_ref(p));
        } else {
            log_("icon %d: %s", size, error ? error->message : "");
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_clear_error(&error);
        g_object_unref(loader);
    }
    return list;
}

// The frame of the window manager lies around the window: once it is known, the window is
// sized so that frame and window together take the rectangle asked for.
void fitframe(browserwindow& w) {
    if (w.fitted || !w.mapped || !w.window) return;
    GdkWindow* gw = gtk_widget_get_window(w.window);
    if (!gw) return;
    w.fitted = true;
    GdkRectangle frame;
    gdk_window_get_frame_extents(gw, &frame);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
    log_("frame %dx%d%+d%+d around %dx%d", frame.width, frame.height, frame.x, frame.y, width, height);
    int wantwidth = std::max(1, w.place.width - std::max(0, frame.width - width));
    int wantheight = std::max(1, w.place.height - std::max(0, frame.height - height));
    if (wantwidth != width || wantheight != height) gtk_window_resize(GTK_WINDOW(w.window), wantwidth, wantheight);
    if (frame.x != w.place.x || frame.y != w.place.y) gtk_window_move(GTK_WINDOW(w.window), w.place.x, w.place.y);
}

gboolean onmapped(GtkWidget*, GdkEvent*, gpointer) {
    browserwindow& w = record();
    w.mapped = true;
    fitframe(w);
    return FALSE;
}

gboolean onconfigure(GtkWidget*, GdkEvent*, gpointer) {
    fitframe(record());
    return FALSE;
}

// No maximise button and no maximising where the window manager follows these hints; set
// after the toolkit's own hints of the realised window.
void onrealized(GtkWidget* widget, gpointer) {
    GdkWindow* gw = gtk_widget_get_window(widget);
    if (!gw) return;
    // Named one by one: not every window manager reads the "all but" form of these hints.
    gdk_window_set_functions(gw, GdkWMFunction(GDK_FUNC_RESIZE | GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
    gdk_window_set_decorations(gw, GdkWMDecoration(GDK_DECOR_BORDER | GDK_DECOR_RESIZEH | GDK_DECOR_TITLE |
                                                   GDK_DECOR_MENU | GDK_DECOR_MINIMIZE));
}

void ondestroyed(GtkWidget*, gpointer) {
    browserwindow& w = record();
    if (w.open) log_("close %s", w.title.c_str());
    w.open = false;
    w.window = nullptr;
    w.view = nullptr;
    if (w.loop) g_main_loop_quit(w.loop);
}

void onloadchanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) log_("loaded %s", webkit_web_view_get_uri(view));
}

gboolean onloadfailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    log_("error navigate %d %s: %s", error ? error->code : 0, uri ? uri : "", error ? error->message : "");
    return FALSE;  // the web view shows its error page
}

// Pages that want a window of their own open in the desktop's browser instead: the program has
// one window only. A file the view cannot show (a workbook) is downloaded, as browsers do; the
// web view's own rule would drop it without a word.
gboolean ondecidepolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
            return FALSE;
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && *uri) {
        log_("new window %s opens in the default browser", uri);
        platform::shellopen(uri);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void onwebprocessgone(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    browserwindow& w = record();
    log_("web process ended (%d)", int(reason));
    if (w.reloads < maxreloads) {
        ++w.reloads;
        webkit_web_view_load_uri(view, w.url.c_str());
    }
}

// Downloads go to the desktop's download folder under the page's name, never over a file
// that is there; the program hears of each one.
constexpr const char* pathkey = "velt-path";
constexpr const char* reportedkey = "velt-reported";

const char* downloadpath(WebKitDownload* d) {
    return static_cast<const char*>(g_object_get_data(G_OBJECT(d), pathkey));
}

gboolean ondecidedestination(WebKitDownload* d, gchar* suggested, gpointer) {
    const std::string folder = platform::getspecialfolder(platform::specialfolder::downloads);
    const std::string name = downloadname(suggested ? suggested : "");
    const auto path = reservedownload(folder, name);
    if (!path) {
        log_("download %s: no file in %s", name.c_str(), folder.c_str());
        tell(windowfailedline, name + ": " + (folder.empty() ? std::string("no download folder") : folder));
        g_object_set_data(G_OBJECT(d), reportedkey, GINT_TO_POINTER(1));
        webkit_download_cancel(d);
        return TRUE;
    }
    g_object_set_data_full(G_OBJECT(d), pathkey, g_strdup(path->c_str()), g_free);
    gchar* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
    // The empty file only holds the name; the download takes its place.
    webkit_download_set_allow_overwrite(d, TRUE);
    webkit_download_set_destination(d, uri);
    g_free(uri);
    log_("download %s to %s", name.c_str(), path->c_str());
    return TRUE;
}

void ondownloadfailed(WebKitDownload* d, GError* error, gpointer) {
    if (g_object_get_data(G_OBJECT(d), reportedkey)) return;
    g_object_set_data(G_OBJECT(d), reportedkey, GINT_TO_POINTER(1));
    const char* path = downloadpath(d);
    const std::string reason = error ? error->message : "failed";
    log_("download failed %s: %s", path ? path : "", reason.c_str());
    if (path) platform::removefile(path);  // what arrived is not the whole file
    tell(windowfailedline, std::string(path ? path : "download") + ": " + reason);
}

void ondownloadfinished(WebKitDownload* d, gpointer) {
    if (g_object_get_data(G_OBJECT(d), reportedkey)) return;
    const char* path = downloadpath(d);
    if (!path) return;
    log_("download saved %s", path);
    tell(windowsavedline, path);
}

void ondownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(ondecidedestination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(ondownloadfailed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(ondownloadfinished), nullptr);
}

WebKitWebView* makeview() {
    // Ephemeral: the web view keeps no cookies, caches or storage on disk (its default folders
    // would be the program's own data folder).
    static WebKitWebContext* context = [] {
        WebKitWebContext* c = webkit_web_context_new_ephemeral();
        g_signal_connect(c, "download-started", G_CALLBACK(ondownload), nullptr);
        return c;
    }();
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // Script errors stay out of sight: no inspector, nothing written to the terminal.
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    g_signal_connect(view, "load-changed", G_CALLBACK(onloadchanged), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(onloadfailed), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(ondecidepolicy), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onwebprocessgone), nullptr);
    return view;
}

void closewindow(browserwindow& w) {
    if (w.window) gtk_widget_destroy(w.window);  // logs "close" through the destroy handler
    w.open = false;
}

bool openwindow(const std::string& title, const std::string& url) {
    browserwindow& w = record();
    if (w.open) return true;
    if (!toolkitup()) {
        log_("could not open a display");
        return false;
    }
    rect monitor, workarea;
    if (!monitorgeometry(monitor, workarea)) {
        log_("no monitor");
        return false;
    }
    w.title = title;
    w.url = url;
    w.place = placewindow(monitor, workarea);
    w.mapped = false;
    w.fitted = false;
    w.reloads = 0;
    log_("open \"%s\" %dx%d", title.c_str(), w.place.width, w.place.height);
    log_("monitor %dx%d%+d%+d work area %dx%d%+d%+d window %+d%+d", monitor.width, monitor.height, monitor.x,
         monitor.y, workarea.width, workarea.height, workarea.x, workarea.y, w.place.x, w.place.y);

    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    w.window = GTK_WIDGET(window);
    gtk_window_set_title(window, title.c_str());
    gtk_window_set_gravity(window, GDK_GRAVITY_NORTH_WEST);
    // Until the frame is known, a guess of it keeps the window off the screen's full size (some
    // window managers take a window of that size for a full-screen one).
    gtk_window_set_default_size(window, std::max(1, w.place.width - frameguess.width),
                                std::max(1, w.place.height - frameguess.height));
    gtk_window_move(window, w.place.x, w.place.y);
    if (GList* icons = programicons()) {
        gtk_window_set_icon_list(window, icons);
        g_list_free_full(icons, g_object_unref);
    }
    g_signal_connect_after(window, "realize", G_CALLBACK(onrealized), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(onmapped), nullptr);
    g_signal_connect(window, "configure-event", G_CALLBACK(onconfigure), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(ondestroyed), nullptr);

    w.view = makeview();
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w.view));
    webkit_web_view_load_uri(w.view, url.c_str());
    gtk_widget_show_all(GTK_WIDGET(window));
    w.open = true;
    log_("window opened %s", title.c_str());
    return true;
}

// The end of the program's pipe (or a stop signal) closes the window.
gboolean onprogramgone(GIOChannel*, GIOCondition, gpointer) {
    browserwindow& w = record();
    if (w.open) closewindow(w);
    return G_SOURCE_REMOVE;
}

gboolean onstopsignal(gpointer) {
    browserwindow& w = record();
    if (w.open) closewindow(w);
    return G_SOURCE_CONTINUE;
}

// Runs the window's events until it is closed, by the user or through onprogramgone.
void runwindow() {
    browserwindow& w = record();
    if (!w.open) return;
    GIOChannel* input = g_io_channel_unix_new(0);
    guint watch = g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onprogramgone, nullptr);
    guint term = g_unix_signal_add(SIGTERM, onstopsignal, nullptr);
    guint interrupt = g_unix_signal_add(SIGINT, onstopsignal, nullptr);
    w.loop = g_main_loop_new(nullptr, FALSE);
    if (w.open) g_main_loop_run(w.loop);
    g_main_loop_unref(w.loop);
    w.loop = nullptr;
    for (guint source : {watch, term, interrupt}) g_source_remove(source);
    g_io_channel_unref(input);
    // Lets the web view end its helper processes before the program hears of the end.
    for (int i = 0; i < maxpendingafterclose && g_main_context_pending(nullptr); ++i)
        g_main_context_iteration(nullptr, FALSE);
}

}  // namespace

}  // namespace velt::browserhost

int main(int argc, char** argv) {
    using namespace velt::browserhost;
    std::string title = "VeltConnect", url;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc)
            title = argv[++i];
        else if (url.empty() && argv[i][0] != '-')
            url = argv[i];
        else
            url.clear(), i = argc;
    }
    if (url.empty()) {
        std::fprintf(stderr, "usage: %s [--title TITLE] URL\n", argv[0]);
        return windowbadcommandline;
    }
    if (!openwindow(title, url)) return windowunavailable;
    runwindow();
    return windowclosed;
}
