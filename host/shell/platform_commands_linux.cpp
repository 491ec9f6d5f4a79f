#include "shell/platform_commands_linux.h"

#include <cmath>
#include <thread>

#include "core/args.h"
#include "shell/desktop_notice_linux.h"
#include "shell/shell_linux.h"

namespace vansig {

namespace {

// "jpg" -> "*.[jJ][pP][gG]": GTK's patterns match case, users' files do not.
std::string any_case_pattern(const std::string& ext) {
  if (ext == "*") return "*";
  std::string p = "*.";
  for (char c : ext) {
    if (g_ascii_isalpha(c)) {
      p += '[';
      p += g_ascii_tolower(c);
      p += g_ascii_toupper(c);
      p += ']';
    } else {
      p += c;
    }
  }
  return p;
}

struct DialogJob {
  std::function<void(Answer)> reply;
  bool folder;
};

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogJob> job(static_cast<DialogJob*>(data));
  ordered_json paths = ordered_json::array();
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f; f = f->next) {
      paths.push_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
  }
  if (job->folder) job->reply(answer_json(paths.empty() ? ordered_json(nullptr) : paths[0]));
  else job->reply(answer_json(std::move(paths)));
  g_object_unref(dialog);
}

Answer open_dialog(Shell& shell, const Call& call, bool folder, const std::function<void(Answer)>& reply) {
  auto title = arg_string(call, "title");
  if (!title) return std::unexpected(title.error());
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title->c_str(), shell.window, folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Open", "_Cancel");
  if (!folder) {
    auto multiple = arg_bool_or(call, "multiple", false);
    if (!multiple) return std::unexpected(multiple.error());
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), *multiple);
    if (auto f = call.args->find("filters"); f != call.args->end() && f->is_array()) {
      for (const auto& spec : *f) {
        if (!spec.is_object() || !spec.value("name", json()).is_string()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, spec["name"].get<std::string>().c_str());
        for (const auto& ext : spec.value("extensions", json::array()))
          if (ext.is_string()) gtk_file_filter_add_pattern(filter, any_case_pattern(ext.get<std::string>()).c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
      }
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* job = new DialogJob{reply, folder};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return answer_json(nullptr);  // the answer comes with the user's choice
}

// Only web and mail addresses leave the program; anything else could start a local program.
Answer open_address(Shell& shell, const Call& call) {
  auto url = arg_string(call, "url");
  if (!url) return std::unexpected(url.error());
  gchar* scheme = g_uri_parse_scheme(url->c_str());
  std::string s = scheme ? scheme : "";
  g_free(scheme);
  if (s != "http" && s != "https" && s != "mailto") return failure("Only web and mail addresses can be opened.");
  GError* error = nullptr;
  // In a browser window (--loopback) the program has no window of its own.
  GdkDisplay* display = shell.window ? gtk_widget_get_display(GTK_WIDGET(shell.window)) : gdk_display_get_default();
  GAppLaunchContext* launch = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
  bool ok = g_app_info_launch_default_for_uri(url->c_str(), launch, &error);
  g_object_unref(launch);
  if (!ok) {
    std::string message = error ? error->message : "no program for it";
    g_clear_error(&error);
    return failure("The address could not be opened: " + message);
  }
  return answer_json(nullptr);
}

// The network and the disk are worked on a thread of their own; the window stays free.
void check_update(Shell& shell, const std::function<void(Answer)>& reply) {
  // With VANSIG_STUDIO_DATA set the facility is absent: nothing is found, as for a failed check.
  if (!shell.update) return reply(answer_json(nullptr));
  std::thread([facility = shell.update, reply] {
    auto offer = facility->check();
    if (!offer) return reply(answer_json(nullptr));
    ordered_json r;
    r["version"] = offer->version_text;
    r["notes"] = offer->notes;
    reply(answer_json(std::move(r)));
  }).detach();
}

void install_update(Shell& shell, Call& call, const std::function<void(Answer)>& reply) {
  if (!shell.update) return reply(failure("there is no newer version to install"));
  std::thread([&shell, facility = shell.update, progress = call.progress, reply] {
    // One message per tenth of a percent: a page script for every network piece would be thousands.
    // Rounded down, so only the finished install counts as the last step and its 1 is always sent.
    long last = -1;
    auto program = facility->install([&](double fraction) {
      long step = static_cast<long>(std::floor(fraction * 1000));
      if (step == last || !progress) return;
      last = step;
      ordered_json m;
      m["fraction"] = fraction;
      progress(m);
    });
    if (!program) return reply(failure(program.error()));
    reply(answer_json(nullptr));
    // A moment later, so the page can show that it is done, the window closes the way a user closes
    // it (the page saves first); main then starts the new version.
    struct Restart { Shell* shell; std::filesystem::path program; };
    g_timeout_add_full(G_PRIORITY_DEFAULT, 1000, [](gpointer p) -> gboolean {
      auto* r = static_cast<Restart*>(p);
      r->shell->restart_into = r->program;
      if (r->shell->window) gtk_window_close(r->shell->window);
      else if (r->shell->app) g_application_quit(G_APPLICATION(r->shell->app));  // a browser window
      return G_SOURCE_REMOVE;
    }, new Restart{&shell, *program}, [](gpointer p) { delete static_cast<Restart*>(p); });
  }).detach();
}

}  // namespace

// Every name the chain below answers; the studio's tests check the bridge against this list.
const std::vector<std::string_view>& platform_command_names() {
  static const std::vector<std::string_view> names{"shell_open_files", "shell_open_folder", "shell_open_url",
                                                   "shell_notify", "shell_check_update", "shell_install_update"};
  return names;
}

bool run_platform_command(Shell& shell, Call& call, const std::function<void(Answer)>& reply) {
  if (!call.name.starts_with("shell_")) return false;
  if (!call.args) {
    reply(failure("expected an argument object"));
    return true;
  }
  if (call.name == "shell_open_files" || call.name == "shell_open_folder") {
    Answer started = open_dialog(shell, call, call.name == "shell_open_folder", reply);
    if (!started) reply(std::move(started));
  } else if (call.name == "shell_open_url") {
    reply(open_address(shell, call));
  } else if (call.name == "shell_notify") {
    auto title = arg_string(call, "title");
    auto text = arg_string(call, "text");
    if (!title) reply(std::unexpected(title.error()));
    else if (!text) reply(std::unexpected(text.error()));
    else send_desktop_notice(*title, *text, reply);
  } else if (call.name == "shell_check_update") {
    check_update(shell, reply);
  } else if (call.name == "shell_install_update") {
    install_update(shell, call, reply);
  } else {
    reply(failure(unknown_command(call.name)));
  }
  return true;
}

}  // namespace vansig
