// The second family's identity, maintenance and flash programming.
#include <algorithm>
#include <cstring>

#include "config/config_call.h"
#include "sessions/family_call.h"

using namespace lanrpc;

namespace {

// What the identity exports may copy: the revision, the identification
// string and the error log bound their copies by these.
constexpr size_t kMaxReplyText = 1081;
// The size of the local array handed to errorLogger.
constexpr int32_t kMaxLogValues = 270;

// The maintenance exports take no arguments, so the function pointer itself serves as onSession's
// operation.
int32_t maintenance(lanrpc_session *s, int32_t(LANRPC_CALL *command)(void)) {
  return onSession(s, Reporting::Config, command);
}

// Runs a flash programming call with the caller's progress callback.
template <typename Flash>
int32_t withProgress(lanrpc_session *s, lanrpc_progress_callback progress, void *context, Flash &&flash) {
  // The callback and its context are set on the session that current() returns only while the
  // flash call runs, and they are cleared under the same lock, so they do not outlast the call.
  return onSession(s, Reporting::Config, [&] {
    Session &session = current();
    session.progress = progress;
    session.progressContext = context;
    const int32_t result = flash();
    session.progress = nullptr;
    session.progressContext = nullptr;
    return result;
  });
}

// A flash result of 5 with nothing sent is a file refused.
int32_t fileRefused(int32_t code) { return code == LANRPC_E_ARGUMENT ? LANRPC_E_FILE : code; }

}  // namespace

extern "C" {

LANRPC_API int32_t LANRPC_CALL lanrpc_idn(lanrpc_session *s, char *text, int32_t room) {
  // At least one character plus the terminator is needed.
  if (text == nullptr || room < 2) return LANRPC_E_ARGUMENT;
  char read[kMaxReplyText] = {};
  const int32_t result = onSession(s, Reporting::Config, [&] { return idnReply(read); });
  if (result != LANRPC_OK) return result;
  // The identity is cut to room - 1 characters and is always terminated; room 10, for example,
  // gives at most 9 characters.
  const size_t length = std::min(std::strlen(read), static_cast<size_t>(room) - 1);
  std::memcpy(text, read, length);
  text[length] = '\0';
  return LANRPC_OK;
}

LANRPC_API int32_t LANRPC_CALL lanrpc_serial_number(lanrpc_session *s, int32_t direction, char *serial9) {
  if (serial9 == nullptr || (direction != 0 && direction != 1)) return LANRPC_E_ARGUMENT;
  // The serial number is an 8-byte field with no terminator of its own. A write copies at most 8
  // characters of serial9. A read returns all 8 bytes and puts the terminator at serial9[8], so
  // serial9 must hold 9 bytes.
  char field[8] = {};
  if (direction == 1) std::memcpy(field, serial9, strnlen(serial9, sizeof field));
  const int32_t result = onSession(s, Reporting::Config, [&] { return serial_number(direction, field); });
  if (result == LANRPC_OK && direction == 0) {
    std::memcpy(serial9, field, sizeof field);
    serial9[sizeof field] = '\0';
  }
  return result;
}

LANRPC_API int32_t LANRPC_CALL lanrpc_mac_address(lanrpc_session *s, int32_t direction, char *mac13) {
  if (mac13 == nullptr || (direction != 0 && direction != 1)) return LANRPC_E_ARGUMENT;
  char text[13] = {};
  // Copied in for both directions, at most 12 characters, so text[12] stays zero. A read copies
  // all 13 bytes back, so mac13 needs room for 13.
  std::memcpy(text, mac13, strnlen(mac13, 12));
  const int32_t result = onSession(s, Reporting::Config, [&] { return mac_address(direction, text); });
  if (result == LANRPC_OK && direction == 0) std::memcpy(mac13, text, sizeof text);
  return result;
}

LANRPC_API int32_t LANRPC_CALL lanrpc_fw_revision(lanrpc_session *s, int32_t direction, char *revision8) {
  if (revision8 == nullptr || (direction != 0 && direction != 1)) return LANRPC_E_ARGUMENT;
  // The local buffer is much larger than the caller's 8 bytes, which leaves the export room for a
  // longer reply. At most 7 characters go in.
  char text[kMaxReplyText] = {};
  std::memcpy(text, revision8, strnlen(revision8, 7));
  const int32_t result = onSession(s, Reporting::Config, [&] { return fw_revision(direction, text); });
  if (result == LANRPC_OK && direction == 0) {
    // A read returns at most 7 characters plus the terminator; a 10-character reply, for example,
    // is cut to its first 7.
    const size_t length = std::min<size_t>(std::strlen(text), 7);
    std::memcpy(revision8, text, length);
    revision8[length] = '\0';
  }
  return result;
}

LANRPC_API int32_t LANRPC_CALL lanrpc_error_log(lanrpc_session *s, int32_t *values, int32_t room, int32_t *count) {
  if (values == nullptr || count == nullptr || room < 0) return LANRPC_E_ARGUMENT;
  int32_t log[kMaxLogValues] = {};
  int32_t stored = 0;
  const int32_t result = onSession(s, Reporting::Config, [&] { return errorLogger(&stored, log); });
  *count = 0;
  // count was zeroed above, so a failure reports 0 values.
  if (result != LANRPC_OK) return result;
  *count = std::min(stored, room);
  // Only min(stored, room) values are copied, and count reports that number; stored 40 with room
  // 10 copies 10 and reports 10.
  std::copy(log, log + *count, values);
  return LANRPC_OK;
}

// Each export passes its first-family call straight through; lanrpc_save_config runs
// commit_config.
LANRPC_API int32_t LANRPC_CALL lanrpc_reload_config(lanrpc_session *s) { return maintenance(s, reload_config); }
LANRPC_API int32_t LANRPC_CALL lanrpc_reload_factory(lanrpc_session *s) { return maintenance(s, reload_factory); }
LANRPC_API int32_t LANRPC_CALL lanrpc_save_config(lanrpc_session *s) { return maintenance(s, commit_config); }
// Not through the export `reboot`: see rebootUnit.
LANRPC_API int32_t LANRPC_CALL lanrpc_reboot(lanrpc_session *s) {
  return onSession(s, Reporting::Config, [] { return rebootUnit(); });
}

LANRPC_API int32_t LANRPC_CALL lanrpc_flash_file(lanrpc_session *s, int32_t area, const char *path,
                                                 lanrpc_progress_callback progress, void *context) {
  // A null session is refused here: through fileRefused it would read as a file refused.
  if (s == nullptr || path == nullptr) return LANRPC_E_ARGUMENT;
  // Only areas -1, 0, 1, 100 and 101 are accepted; any other area is refused before the session is
  // touched.
  if (area != -1 && area != 0 && area != 1 && area != 100 && area != 101) return LANRPC_E_ARGUMENT;
  // An argument error from the flash call is reported as LANRPC_E_FILE.
  return fileRefused(withProgress(s, progress, context, [&] { return flash_file(area, path); }));
}

LANRPC_API int32_t LANRPC_CALL lanrpc_flash_pages(lanrpc_session *s, const char *list,
                                                  lanrpc_progress_callback progress, void *context) {
  // The same null guard as lanrpc_flash_file, and for the same reason.
  if (s == nullptr || list == nullptr) return LANRPC_E_ARGUMENT;
  return fileRefused(withProgress(s, progress, context, [&] { return flash_webservice(list); }));
}

}  // extern "C"
