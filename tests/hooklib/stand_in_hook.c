/* A stand-in hook library that records its calls in a text the test reads back,
   and hands notifications the test makes up to the loader's callback. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static char calls[4096];

static void record(const char* name, long arg) {
  char line[64];
  if (arg >= 0)
    snprintf(line, sizeof line, "%s %ld;", name, arg);
  else
    snprintf(line, sizeof line, "%s;", name);
  strncat(calls, line, sizeof calls - strlen(calls) - 1);
}

const char* RecordedCalls(void) { return calls; }
int32_t P95(void) { record("P95", -1); return 0; }
int32_t SetShellHook(int32_t w) { record("SetShellHook", w); return 0; }
int32_t SetCBTHook(int32_t w) { record("SetCBTHook", w); return 0; }
int32_t UnsetCBTHook(void) { record("UnsetCBTHook", -1); return 0; }
int32_t UnsetShellHook(void) { record("UnsetShellHook", -1); return 0; }
int32_t goOnline(void) { record("goOnline", -1); return 0; }
int32_t SetKeyboardHook(int32_t t) { record("SetKeyboardHook", t); return 0; }
#ifndef OV_WITHOUT_SAVER_HOOK
int32_t SetSaverHook(void) { record("SetSaverHook", -1); return 0; }
#endif
int32_t UnsetSaverHook(void) { record("UnsetSaverHook", -1); return 0; }
int32_t UnsetKeyboardHook(void) { record("UnsetKeyboardHook", -1); return 0; }

#ifndef OV_WITHOUT_NOTIFY
typedef void (*NotifyFn)(void* context, uint32_t target, uint32_t message, uint32_t window);
static NotifyFn notifyFn;
static void* notifyContext;
int32_t SetNotifyCallback(NotifyFn fn, void* context) {
  notifyFn = fn;
  notifyContext = context;
  return 1;
}
/* As the library's own thread would. */
void StandInNotify(uint32_t target, uint32_t message, uint32_t window) {
  if (notifyFn) notifyFn(notifyContext, target, message, window);
}
#endif
