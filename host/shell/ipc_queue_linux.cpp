/*
 * Takes the page's commands as POST requests on a custom URI scheme and starts them in the order
 * they arrived, even when their bodies finish loading in another order. accept queues a call and
 * gets its body read, pump starts the ready calls at the front, and run hands each to a platform
 * command or the dispatcher. The queue is worked on the main context; reader threads fill only
 * their own call and then return there. Replies are encoded where they are made and sent from the
 * main context.
 */
#include "shell/ipc_queue_linux.h"

#include <thread>

#include "core/args.h"
#include "core/transport_policy.h"
#include "shell/platform_commands_linux.h"
#include "shell/progress_channel_linux.h"
#include "shell/responses_linux.h"
#include "shell/shell_linux.h"

namespace vansig {

namespace {

// Bodies up to this size are read where they arrive; larger ones on a thread of their own.
constexpr std::uint64_t kInlineBodyBytes = 256 * 1024;

// The page's origin differs from the command scheme's, so without this header the browser engine
// would hide the answer from it.
const HeaderList& cors_headers() {
  static const HeaderList h{{"Access-Control-Allow-Origin", std::string(kAppOrigin)}, {"Vary", "Origin"}};
  return h;
}

void answer_failure(WebKitURISchemeRequest* req, guint status, const std::string& sentence) {
  finish_with_bytes(req, status, sentence, "text/plain; charset=utf-8", cors_headers());
}

// An answer as the bytes that go back to the page. Made where the command ran, so that writing out
// a big answer (the whole project at start) does not hold up the window's thread.
struct EncodedAnswer {
  guint status = 200;
  std::string body;
  const char* content_type = "application/json";
};

// A failed command becomes status 422 with its sentence as plain text. Invalid UTF-8 in a JSON
// value is replaced, since dump would otherwise throw.
EncodedAnswer encode(Answer a) {
  if (!a) return {422, std::move(a.error()), "text/plain; charset=utf-8"};
  if (a->kind == Reply::Kind::Bytes) return {200, std::move(a->bytes), "application/octet-stream"};
  return {200, a->value.dump(-1, ' ', false, ordered_json::error_handler_t::replace), "application/json"};
}

void answer(WebKitURISchemeRequest* req, EncodedAnswer a) {
  finish_with_bytes(req, a.status, std::move(a.body), a.content_type, cors_headers());
}

// Reads to the end of the stream. On false, `out` may already hold part of the data.
bool read_all(GInputStream* stream, std::string& out) {
  char buf[64 * 1024];
  while (true) {
    gssize n = g_input_stream_read(stream, buf, sizeof buf, nullptr, nullptr);
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

// Shared by the queue and a reader thread, so it lives until both are done. `body` and
// `read_failed` may be used only once `ready` is set.
struct PendingCall {
  WebKitURISchemeRequest* req = nullptr;  // holds a reference until answered
  std::string name;
  bool raw = false;
  std::map<std::string, std::string> headers;
  std::string body;
  bool ready = false;
  bool read_failed = false;
  ~PendingCall() { if (req) g_object_unref(req); }
};

void IpcQueue::accept(WebKitURISchemeRequest* req) {
  // Another page in the view (it never should hold one) gets a plain refusal it can read.
  if (!is_studio_origin(request_header(req, "Origin"))) {
    // The refused page has another origin, so cors_headers() would keep it from reading this
    // sentence.
    finish_with_bytes(req, 403, "Commands are taken only from the studio itself.", "text/plain; charset=utf-8",
                      {{"Access-Control-Allow-Origin", "*"}});
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(req);
  if (!method || std::string_view(method) != "POST") return answer_failure(req, 405, "Commands are sent with POST.");

  auto call = std::make_shared<PendingCall>();
  call->req = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(req));
  std::string path = webkit_uri_scheme_request_get_path(req);
  // The path "/name" gives "name"; a path that cannot be decoded gives an empty name.
  call->name = percent_decode(path.empty() ? path : path.substr(1)).value_or("");
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(req)) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, h);
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value)) {
      gchar* low = g_ascii_strdown(name, -1);
      std::string key = low;
      g_free(low);
      // "x-body" only picks the raw form and is not stored. Other "x-" headers are kept under
      // lower-case names, a repeated one replacing the earlier value.
      if (key == "x-body") call->raw = std::string_view(value) == "raw";
      else if (key.starts_with("x-")) call->headers[key] = value;
    }
  }
  // Queued before the body is read, so the place in line depends on arrival alone.
  queue_.push_back(call);

  GInputStream* body = webkit_uri_scheme_request_get_http_body(req);
  // A missing length also parses as 0, which is why the test below checks for the header itself;
  // such a body is read on a thread.
  std::uint64_t announced = g_ascii_strtoull(request_header(req, "Content-Length").c_str(), nullptr, 10);
  if (!body) {
    call->ready = true;
  } else if (!request_header(req, "Content-Length").empty() && announced <= kInlineBodyBytes) {
    call->read_failed = !read_all(body, call->body);
    g_object_unref(body);
    call->ready = true;
  } else {
    std::thread([this, call, body] {
      call->read_failed = !read_all(body, call->body);
      g_object_unref(body);
      struct Done { IpcQueue* queue; std::shared_ptr<PendingCall> call; };
      // `ready` is set on the main context, after the read has finished, so pump never sees a
      // half-filled call and the queue needs no lock.
      g_main_context_invoke(nullptr, [](gpointer p) -> gboolean {
        std::unique_ptr<Done> d(static_cast<Done*>(p));
        d->call->ready = true;
        d->queue->pump();
        return G_SOURCE_REMOVE;
      }, new Done{this, call});
    }).detach();
  }
  pump();
}

void IpcQueue::pump() {
  // Stops at the first call still loading. If a 1 MB call A is followed by a small call B, B waits
  // although it is ready, and A's completion starts both.
  while (!queue_.empty() && queue_.front()->ready) {
    auto call = queue_.front();
    // Removed before it runs, so a pump entered meanwhile would begin with the next call; the
    // local pointer keeps this one alive.
    queue_.pop_front();
    run(*call);
  }
}

void IpcQueue::run(PendingCall& pending) {
  WebKitURISchemeRequest* req = pending.req;
  if (pending.read_failed) return answer_failure(req, 400, "The command's data could not be read.");
  Call call;
  call.name = pending.name;
  std::shared_ptr<ProgressChannel> channel;
  if (pending.raw) {
    call.body = std::move(pending.body);
    call.headers = std::move(pending.headers);
  } else {
    // An empty body means no arguments. With exceptions off, bad JSON yields a discarded value,
    // which fails the object test below.
    json args = pending.body.empty() ? json::object() : json::parse(pending.body, nullptr, false);
    if (!args.is_object()) return answer_failure(req, 400, "The command's arguments are not a JSON object.");
    if (auto p = args.find("progress"); p != args.end() && p->is_string()) {
      if (!is_channel_id(p->get<std::string>())) return answer_failure(req, 400, "Not a progress channel: " + p->dump());
      channel = std::make_shared<ProgressChannel>(shell_.view, p->get<std::string>());
      call.progress = channel->sink();
    }
    call.args = std::move(args);
  }

  // PendingCall drops its reference once run is over, but the reply may come much later. This one
  // is released after sending, so `reply` must be called exactly once.
  g_object_ref(req);
  auto reply = [req, channel](Answer a) {
    struct Job { WebKitURISchemeRequest* req; std::shared_ptr<ProgressChannel> channel; EncodedAnswer a; };
    g_main_context_invoke(nullptr, [](gpointer p) -> gboolean {
      auto job = std::shared_ptr<Job>(static_cast<Job*>(p));
      // Holds the job by shared pointer, so it lasts until the answer has gone out, even when that
      // waits for the progress channel.
      auto send = [job] {
        answer(job->req, std::move(job->a));
        g_object_unref(job->req);
      };
      // The answer waits for the progress messages, so the page does not see the command finish
      // before its last progress.
      if (job->channel) job->channel->after_delivered(send);
      else send();
      return G_SOURCE_REMOVE;
    }, new Job{req, channel, encode(std::move(a))});
  };
  // A true result means the platform command took the call and will reply. Otherwise `call` and
  // `reply` are still needed, so they are moved only on the next line.
  if (shell_.studio_facilities && run_platform_command(shell_, call, reply)) return;
  shell_.dispatcher->dispatch(std::move(call), std::move(reply));
}

}  // namespace vansig
