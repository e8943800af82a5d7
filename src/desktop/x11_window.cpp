#include "desktop/x11_window.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace kranter::desktop {
namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

bool HasProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, 1), nullptr),
      &std::free);
  return reply && reply->type != XCB_ATOM_NONE;
}

// The launcher's startup id as this process got it (Qt takes it out of the
// environment when it starts); empty when the launcher gave none.
std::string LaunchId() {
  std::ifstream environment("/proc/self/environ", std::ios::binary);
  const std::string key = "DESKTOP_STARTUP_ID=";
  for (std::string entry; std::getline(environment, entry, '\0');) {
    if (entry.compare(0, key.size(), key) == 0) return entry.substr(key.size());
  }
  return "";
}

}  // namespace

// Qt asks for the focus with the time of the last event it saw, and the X
// server and window managers refuse that once the user has focused anything
// since. Starting the program again is the user's own request for this
// window, so it is made as a pager makes it: with the current time.
void ActivateOnX11(QWidget* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) return;
  xcb_connection_t* c = x11->connection();
  const auto id = static_cast<xcb_window_t>(window->winId());
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr), &std::free);
  if (!tree) return;
  if (HasProperty(c, tree->root, Atom(c, "_NET_SUPPORTING_WM_CHECK"))) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = Atom(c, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2;  // source: a pager, on the user's behalf
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
  } else {
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
  }
  xcb_flush(c);
}

// A start that hands over shows no window, so it ends the launcher's busy
// feedback itself with the startup notification's "remove" message.
void EndLaunchFeedbackOnX11() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  const std::string id = LaunchId();
  if (x11 == nullptr || id.empty()) return;
  std::string message = "remove: ID=\"";
  for (char ch : id) message += (ch == '"' || ch == '\\') ? std::string{'\\', ch} : std::string{ch};
  message += std::string("\"") + '\0';
  xcb_connection_t* c = x11->connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const xcb_window_t sender = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, sender, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  for (size_t at = 0; at < message.size(); at += 20) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 8;
    event.window = sender;
    event.type = Atom(c, at == 0 ? "_NET_STARTUP_INFO_BEGIN" : "_NET_STARTUP_INFO");
    message.copy(reinterpret_cast<char*>(event.data.data8), 20, at);
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
  }
  xcb_destroy_window(c, sender);
  xcb_flush(c);
}

void WatchX11Obscured(QWidget* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || window->windowHandle() == nullptr) return;
  xcb_connection_t* c = x11->connection();
  const auto id = static_cast<xcb_window_t>(window->winId());
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr), &std::free);
  if (!attributes) return;
  // Added to what the toolkit selected; the server keeps one mask per client.
  const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  if (mask == attributes->your_event_mask) return;
  xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
}

int X11ObscuredBy(void* message, QWidget* window) {
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_VISIBILITY_NOTIFY) return -1;
  const auto* visibility = static_cast<const xcb_visibility_notify_event_t*>(message);
  if (window->windowHandle() == nullptr || visibility->window != static_cast<xcb_window_t>(window->winId())) {
    return -1;
  }
  return visibility->state == XCB_VISIBILITY_FULLY_OBSCURED ? 1 : 0;
}

}  // namespace kranter::desktop
