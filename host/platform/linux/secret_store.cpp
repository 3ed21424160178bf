#include "platform/linux/secret_store.hpp"

#include <libsecret/secret.h>

#include <cstdio>
#include <string>
#include <utility>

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

// The callback of one call in flight; it lives until libsecret answers.
template <typename Done>
struct Call {
  Done done;
  static gpointer start(Done done) { return new Call{std::move(done)}; }
  static Done take(gpointer data) {
    auto* call = static_cast<Call*>(data);
    Done done = std::move(call->done);
    delete call;
    return done;
  }
};

void lookup_cb(GObject*, GAsyncResult* result, gpointer data) {
  auto done = Call<SecretStore::ReadDone>::take(data);
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_finish(result, &error);
  if (error) return done(log_failure("lookup", error), {});
  if (!value) return done(VaultStatus::not_found, {});
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string secret(bytes ? bytes : "", bytes ? length : 0);
  secret_value_unref(value);
  done(VaultStatus::ok, std::move(secret));
}

void store_cb(GObject*, GAsyncResult* result, gpointer data) {
  auto done = Call<SecretStore::Done>::take(data);
  GError* error = nullptr;
  const gboolean stored = secret_password_store_finish(result, &error);
  if (error || !stored) return done(log_failure("store", error));
  done(VaultStatus::ok);
}

void clear_cb(GObject*, GAsyncResult* result, gpointer data) {
  auto done = Call<SecretStore::Done>::take(data);
  GError* error = nullptr;
  const gboolean removed = secret_password_clear_finish(result, &error);
  if (error) return done(log_failure("clear", error));
  done(removed ? VaultStatus::ok : VaultStatus::not_found);
}

}  // namespace

void LibsecretStore::read(const VaultEntry& entry, ReadDone done) {
  const std::string service(entry.service);
  const std::string account(entry.account);
  secret_password_lookup(&kSchema, nullptr, lookup_cb, Call<ReadDone>::start(std::move(done)), "service",
                         service.c_str(), "account", account.c_str(), nullptr);
}

void LibsecretStore::write(const VaultEntry& entry, std::string_view secret, Done done) {
  const std::string service(entry.service);
  const std::string account(entry.account);
  const std::string label = "墨栈 " + account;
  // Stored as bytes of the given length, so the text is kept exactly as received. The value
  // holds its own copy of the bytes.
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  secret_password_store_binary(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, store_cb,
                               Call<Done>::start(std::move(done)), "service", service.c_str(), "account",
                               account.c_str(), nullptr);
  secret_value_unref(value);
}

void LibsecretStore::remove(const VaultEntry& entry, Done done) {
  const std::string service(entry.service);
  const std::string account(entry.account);
  secret_password_clear(&kSchema, nullptr, clear_cb, Call<Done>::start(std::move(done)), "service", service.c_str(),
                        "account", account.c_str(), nullptr);
}

}  // namespace kesto
