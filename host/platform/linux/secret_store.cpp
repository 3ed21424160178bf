#include "platform/linux/secret_store.hpp"

#include <libsecret/secret.h>

#include <cstdio>
#include <string>

namespace kesto {

namespace {

// Items are matched by their two attributes only, so an entry written by another tool with
// the same service and account is found too.
const SecretSchema kSchema = {
    "com.kesto.corpus.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

VaultStatus log_failure(const char* what, GError* error) {
  // Diagnostics only; the page gets the fixed code. The secret never reaches the log.
  std::fprintf(stderr, "[vault] %s failed: %s\n", what, error ? error->message : "unknown error");
  if (error) g_error_free(error);
  return VaultStatus::unavailable;
}

}  // namespace

VaultStatus LibsecretStore::read(const VaultEntry& entry, std::string& secret) {
  const std::string service(entry.service);
  const std::string account(entry.account);
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(&kSchema, nullptr, &error, "service", service.c_str(),
                                                          "account", account.c_str(), nullptr);
  if (error) return log_failure("lookup", error);
  if (!value) return VaultStatus::not_found;
  gsize length = 0;
  const gchar* data = secret_value_get(value, &length);
  secret.assign(data ? data : "", data ? length : 0);
  secret_value_unref(value);
  return VaultStatus::ok;
}

VaultStatus LibsecretStore::write(const VaultEntry& entry, std::string_view secret) {
  const std::string service(entry.service);
  const std::string account(entry.account);
  const std::string label = "墨栈 " + account;
  GError* error = nullptr;
  // Stored as bytes of the given length, so the text is kept exactly as received.
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  const gboolean stored =
      secret_password_store_binary_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error,
                                        "service", service.c_str(), "account", account.c_str(), nullptr);
  secret_value_unref(value);
  if (error || !stored) return log_failure("store", error);
  return VaultStatus::ok;
}

VaultStatus LibsecretStore::remove(const VaultEntry& entry) {
  const std::string service(entry.service);
  const std::string account(entry.account);
  GError* error = nullptr;
  const gboolean removed = secret_password_clear_sync(&kSchema, nullptr, &error, "service", service.c_str(),
                                                      "account", account.c_str(), nullptr);
  if (error) return log_failure("clear", error);
  return removed ? VaultStatus::ok : VaultStatus::not_found;
}

}  // namespace kesto
