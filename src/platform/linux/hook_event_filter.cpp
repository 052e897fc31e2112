/*
 * Filters Qt's native XCB events down to client messages that decodeHookMessage accepts for the
 * hook atom, and routes them to dispatchClientMessage.
 */
#include "platform/linux/hook_event_filter.h"

#include <QByteArray>
#include <xcb/xcb.h>

#include "platform/qt/qt_event_loop.h"
#include "platform/x11/hook_messages.h"

namespace ov {

bool HookEventFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
  (void)result;
  // Once the program is ending every event is passed on, so no window procedure runs during
  // shutdown.
  if (eventType != QByteArrayLiteral("xcb_generic_event_t") || qt::programEnding()) return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The high bit marks an event sent by another client; masking it lets sent client messages
  // match.
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  auto* cm = reinterpret_cast<xcb_client_message_event_t*>(event);
  x11::HookMessage hook;
  if (!x11::decodeHookMessage(cm->type, cm->format, cm->data.data32, windows_.hookAtom(), hook)) return false;
  windows_.dispatchClientMessage(cm->window, hook.message, hook.window);
  return true;  // ours alone: Qt would only warn about a message it does not know
}

}  // namespace ov
