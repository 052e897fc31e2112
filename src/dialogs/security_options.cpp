#include "dialogs/security_options.h"

#include <sodium.h>

#include <optional>

namespace ov {
namespace {

constexpr const char* kSection = "NetConfig";

std::optional<std::string> hashPassword(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return std::nullopt;
  return std::string(out);
}

}  // namespace

SecurityOptions::SecurityOptions(Globals& globals, Settings& settings, Log& log)
    : globals_(globals), settings_(settings), log_(log) {
  if (sodium_init() < 0) log_.write("SecurityOptions", "the crypto library could not start");
}

bool SecurityOptions::isPasswordHash(const std::string& stored) {
  return stored.rfind("$argon2id$", 0) == 0 || stored.rfind("$argon2i$", 0) == 0;
}

void SecurityOptions::SaveSecurityOptions(std::int16_t secure, const std::string& password) {
  globals_.SecureWorkstation = secure;
  auto hash = hashPassword(password);
  if (hash) {
    globals_.SecurityPassword = *hash;
  } else {
    // Never store the clear text: the earlier password stays in force.
    log_.write("SaveSecurityOptions", "the new security password could not be hashed; the earlier one stays");
  }
  settings_.SaveConfigValue(kSection, "left", std::to_string(secure));
  if (hash) settings_.SaveConfigValue(kSection, "window", *hash);
}

bool SecurityOptions::checkPassword(const std::string& typed) const {
  const std::string& stored = globals_.SecurityPassword;
  if (!isPasswordHash(stored)) return typed == stored;
  return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0;
}

}  // namespace ov
