// The desktop's own file chooser through the XDG desktop portal, over D-Bus: the FileChooser's
// OpenFile call, then the Response signal of the request it returns. A module of its own
// (libqz_portal.so) so that only a face that asks for a picture ever maps libdbus.
//   [x] OpenFile with a picture filter, modal, one file
//   [x] Response: the chosen file's URI, or cancelled
//   [x] the request closed when the app stops waiting
//   [ ] a parent window handle (the chooser is not tied to the terminal's window)
#include <dbus/dbus.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kObject = "/org/freedesktop/portal/desktop";

// Copies at most cap - 1 bytes and ends them with a NUL: with a cap of 4, "abcdef" becomes "abc".
// A null buffer or a cap of 0 writes nothing.
void put(char* out, size_t cap, const std::string& s) {
  if (!out || cap == 0) return;
  size_t n = std::min(cap - 1, s.size());
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// file:///a%20b.png -> /a b.png; anything but a local file gives "".
std::string path_of_uri(const std::string& uri) {
  const std::string scheme = "file://";
  if (uri.compare(0, scheme.size(), scheme) != 0) return "";
  std::string rest = uri.substr(scheme.size());
  if (rest.empty() || rest[0] != '/') return "";  // a file on another host
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    // The bound keeps both digits inside the string. "%20" gives 2 * 16 + 0 = 32, a space; a
    // percent sign without two hex digits after it, as in "100%", is kept as it stands.
    if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
      char c = char(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
      // A NUL would end the path early for a C caller, so %00 refuses the whole URI.
      if (c == '\0') return "";
      out += c;
      i += 2;
    } else {
      out += rest[i];
    }
  }
  return out;
}

// Appends one key and variant pair to an open a{sv}. `sig` must describe the same type as `type`,
// and `value` points at the value, so a string is passed as the address of its char pointer. Inner
// containers are closed before outer ones, as libdbus requires.
void dict_entry(DBusMessageIter& dict, const char* key, int type, const char* sig, const void* value) {
  DBusMessageIter e, v;
  dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
  dbus_message_iter_append_basic(&e, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&e, DBUS_TYPE_VARIANT, sig, &v);
  dbus_message_iter_append_basic(&v, type, value);
  dbus_message_iter_close_container(&e, &v);
  dbus_message_iter_close_container(&dict, &e);
}

// filters: a(sa(us)) — one named filter of glob patterns (0) and media types (1)
void filters_entry(DBusMessageIter& dict) {
  // One iterator for each nesting level: entry, variant, filter array, filter struct, pattern
  // array, pattern struct. In libdbus structs and dict entries take a null signature, while arrays
  // and variants name their content, which must agree with the values appended.
  DBusMessageIter e, v, list, filter, pats, pat;
  const char* key = "filters";
  dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
  dbus_message_iter_append_basic(&e, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&e, DBUS_TYPE_VARIANT, "a(sa(us))", &v);
  dbus_message_iter_open_container(&v, DBUS_TYPE_ARRAY, "(sa(us))", &list);
  dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &filter);
  const char* name = "图片";
  dbus_message_iter_append_basic(&filter, DBUS_TYPE_STRING, &name);
  dbus_message_iter_open_container(&filter, DBUS_TYPE_ARRAY, "(us)", &pats);
  struct P {
    dbus_uint32_t kind;
    const char* text;
  };
  const P ps[] = {{1, "image/png"}, {1, "image/jpeg"}, {0, "*.png"}, {0, "*.jpg"}, {0, "*.jpeg"}};
  for (const P& p : ps) {
    dbus_message_iter_open_container(&pats, DBUS_TYPE_STRUCT, nullptr, &pat);
    dbus_message_iter_append_basic(&pat, DBUS_TYPE_UINT32, &p.kind);
    dbus_message_iter_append_basic(&pat, DBUS_TYPE_STRING, &p.text);
    dbus_message_iter_close_container(&pats, &pat);
  }
  dbus_message_iter_close_container(&filter, &pats);
  dbus_message_iter_close_container(&list, &filter);
  dbus_message_iter_close_container(&v, &list);
  dbus_message_iter_close_container(&e, &v);
  dbus_message_iter_close_container(&dict, &e);
}

// The first local file among the results' "uris" (a{sv} with "uris" => as).
std::string first_file(DBusMessageIter& results) {
  // The types are tested before each read because libdbus does not convert: reading a value as the
  // wrong type would misuse the pointer. An unexpected shape ends in "".
  if (dbus_message_iter_get_arg_type(&results) != DBUS_TYPE_ARRAY) return "";
  DBusMessageIter dict;
  dbus_message_iter_recurse(&results, &dict);
  while (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
    DBusMessageIter e, v, uris;
    dbus_message_iter_recurse(&dict, &e);
    const char* key = nullptr;
    if (dbus_message_iter_get_arg_type(&e) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&e, &key);
    // The next() call moves `e` from the key to its value, so it must run after the key is read
    // and before the variant test.
    if (key && std::strcmp(key, "uris") == 0 && dbus_message_iter_next(&e) &&
        dbus_message_iter_get_arg_type(&e) == DBUS_TYPE_VARIANT) {
      dbus_message_iter_recurse(&e, &v);
      if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_ARRAY) {
        dbus_message_iter_recurse(&v, &uris);
        while (dbus_message_iter_get_arg_type(&uris) == DBUS_TYPE_STRING) {
          const char* u = nullptr;
          dbus_message_iter_get_basic(&uris, &u);
          std::string p = u ? path_of_uri(u) : "";
          // A URI that is not a local file gave "", and the loop goes on to the next one.
          if (!p.empty()) return p;
          dbus_message_iter_next(&uris);
        }
      }
    }
    dbus_message_iter_next(&dict);
  }
  return "";
}

// The path narrows the subscription to one request, so this rule does not bring in the responses
// of other choosers.
std::string match_rule(const std::string& path) {
  return "type='signal',sender='" + std::string(kService) +
         "',interface='org.freedesktop.portal.Request',member='Response',path='" + path + "'";
}

void close_request(DBusConnection* c, const std::string& handle) {
  DBusMessage* m = dbus_message_new_method_call(kService, handle.c_str(), "org.freedesktop.portal.Request", "Close");
  if (!m) return;
  // No reply is awaited. The flush pushes the message out before the caller returns and its
  // connection is closed.
  dbus_connection_send(c, m, nullptr);
  dbus_connection_flush(c);
  dbus_message_unref(m);
}

}  // namespace

// 0: a file was chosen (its path in `out`); 1: the user cancelled; 2: no portal answers here (why
// in `out`); 3: the portal failed (why in `out`). Blocks until then or until *stop is set.
extern "C" __attribute__((visibility("default"))) int qz_portal_open_file(const char* title,
                                                                           const std::atomic<bool>* stop,
                                                                           char* out, size_t cap) {
  DBusError err;
  dbus_error_init(&err);
  // Private, because the loop below discards messages that are not its own and the connection is
  // closed at the end; on the shared one both would disturb other users in the process.
  DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
  if (!c) {
    put(out, cap, std::string("no session bus: ") + (err.message ? err.message : "?"));
    dbus_error_free(&err);
    return 2;
  }
  // By default libdbus ends the process when a bus connection is lost; with that off, the loss is
  // returned as a 3.
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  struct Closer {
    DBusConnection* c;
    ~Closer() {
      dbus_connection_close(c);
      dbus_connection_unref(c);
    }
  } closer{c};

  // the request's object path is known before the call: the sender's name and our token
  std::string sender = dbus_bus_get_unique_name(c) ? dbus_bus_get_unique_name(c) + 1 : "";
  // The unique name ":1.42" has already lost its colon and here becomes "1_42", so the first call
  // in process 1234 expects a path ending in "/request/1_42/qz1234_1".
  for (char& ch : sender)
    if (ch == '.') ch = '_';
  // Keeps the tokens of one process apart, even when two threads ask at once.
  static std::atomic<unsigned> counter{0};
  std::string token = "qz" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  std::string expected = std::string(kObject) + "/request/" + sender + "/" + token;
  // Subscribed before the call goes out, so a Response that follows the reply at once is not
  // missed.
  dbus_bus_add_match(c, match_rule(expected).c_str(), nullptr);

  DBusMessage* call = dbus_message_new_method_call(kService, kObject, "org.freedesktop.portal.FileChooser", "OpenFile");
  if (!call) return put(out, cap, "out of memory"), 3;
  DBusMessageIter args, dict;
  dbus_message_iter_init_append(call, &args);
  const char* parent = "";
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
  const char* tok = token.c_str();
  dict_entry(dict, "handle_token", DBUS_TYPE_STRING, "s", &tok);
  // libdbus reads a BOOLEAN through a 32-bit dbus_bool_t, so the address of a C++ bool would not
  // do.
  dbus_bool_t yes = TRUE, no = FALSE;
  dict_entry(dict, "modal", DBUS_TYPE_BOOLEAN, "b", &yes);
  dict_entry(dict, "multiple", DBUS_TYPE_BOOLEAN, "b", &no);
  filters_entry(dict);
  dbus_message_iter_close_container(&args, &dict);
  // Waits up to 5 seconds for the request's path alone; the user's choice comes later, as a
  // signal.
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, call, 5000, &err);
  dbus_message_unref(call);
  if (!reply) {
    // The message is copied and the name tested before dbus_error_free releases both. The names
    // listed in `absent` mean that nobody offers the call or nobody answered in time, which gives
    // 2; another error gives 3.
    std::string why = err.message ? err.message : "no reply";
    bool absent = dbus_error_has_name(&err, DBUS_ERROR_SERVICE_UNKNOWN) ||
                  dbus_error_has_name(&err, DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                  dbus_error_has_name(&err, DBUS_ERROR_UNKNOWN_METHOD) ||
                  dbus_error_has_name(&err, DBUS_ERROR_UNKNOWN_INTERFACE) ||
                  dbus_error_has_name(&err, DBUS_ERROR_UNKNOWN_OBJECT) ||
                  dbus_error_has_name(&err, DBUS_ERROR_NO_REPLY) ||
                  dbus_error_has_name(&err, DBUS_ERROR_TIMEOUT);
    dbus_error_free(&err);
    put(out, cap, "the portal's file chooser: " + why);
    return absent ? 2 : 3;
  }
  std::string handle = expected;
  const char* h = nullptr;
  // `h` points into the reply, so it is copied into `handle` before the reply is released.
  if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_OBJECT_PATH, &h, DBUS_TYPE_INVALID) && h && expected != h) {
    handle = h;  // an older portal makes up its own path
    dbus_bus_add_match(c, match_rule(handle).c_str(), nullptr);
  }
  dbus_message_unref(reply);

  // Each turn waits at most 100 ms, which bounds how late `stop` is noticed here. False means the
  // connection is lost and leads to the final return.
  while (dbus_connection_read_write(c, 100)) {
    if (stop && stop->load()) {
      close_request(c, handle);
      put(out, cap, "");
      return 1;
    }
    while (DBusMessage* m = dbus_connection_pop_message(c)) {
      bool ours = dbus_message_is_signal(m, "org.freedesktop.portal.Request", "Response") &&
                  dbus_message_get_path(m) && handle == dbus_message_get_path(m);
      if (!ours) {
        dbus_message_unref(m);
        continue;
      }
      DBusMessageIter it;
      // Stays 2 when the signal carries no readable code, so it ends below as a failure and not as
      // a choice or a cancel.
      dbus_uint32_t response = 2;
      std::string path;
      if (dbus_message_iter_init(m, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
        dbus_message_iter_get_basic(&it, &response);
        if (dbus_message_iter_next(&it)) path = first_file(it);
      }
      dbus_message_unref(m);
      if (response == 0 && !path.empty()) {
        put(out, cap, path);
        return 0;
      }
      if (response == 1) return put(out, cap, ""), 1;
      put(out, cap, response == 0 ? "the chosen file is not on this machine" : "the chooser ended without a choice");
      return 3;
    }
  }
  put(out, cap, "the session bus went away");
  return 3;
}
