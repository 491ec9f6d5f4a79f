#include "shell/platform_commands_linux.h"

#include "app/desktop_requests.h"
#include "core/args.h"
#include "shell/desktop_notice_linux.h"
#include "shell/shell_linux.h"
#include "update/update_commands.h"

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
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f; f = f->next) {
      paths.emplace_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
  }
  job->reply(dialog_answer(paths, job->folder));
  g_object_unref(dialog);
}

Answer open_dialog(Shell& shell, const Call& call, bool folder, const std::function<void(Answer)>& reply) {
  auto request = read_dialog_request(call, folder);
  if (!request) return std::unexpected(request.error());
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request->title.c_str(), shell.window, folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Open", "_Cancel");
  if (!folder) {
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), request->multiple);
    for (const auto& spec : request->filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, spec.name.c_str());
      for (const auto& ext : spec.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* job = new DialogJob{reply, folder};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return answer_json(nullptr);  // the answer comes with the user's choice
}

Answer open_address(Shell& shell, const Call& call) {
  auto url = openable_address(call);
  if (!url) return std::unexpected(url.error());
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
  check_update_in_background(shell.update, reply);
}

void install_update(Shell& shell, Call& call, const std::function<void(Answer)>& reply) {
  install_update_in_background(shell.update, call.progress, reply, [&shell](std::filesystem::path program) {
    // A moment later, so the page can show that it is done, the window closes the way a user closes
    // it (the page saves first); main then starts the new version.
    struct Restart { Shell* shell; std::filesystem::path program; };
    g_timeout_add_full(G_PRIORITY_DEFAULT, 1000, [](gpointer p) -> gboolean {
      auto* r = static_cast<Restart*>(p);
      r->shell->restart_into = r->program;
      if (r->shell->window) gtk_window_close(r->shell->window);
      else if (r->shell->app) g_application_quit(G_APPLICATION(r->shell->app));  // a browser window
      return G_SOURCE_REMOVE;
    }, new Restart{&shell, std::move(program)}, [](gpointer p) { delete static_cast<Restart*>(p); });
  });
}

}  // namespace

// Every name the chain below answers; the studio's tests check the bridge against this list.
const std::vector<std::string_view>& platform_command_names() { return desktop_command_names(); }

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
