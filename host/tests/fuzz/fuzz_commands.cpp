// libFuzzer target: any bytes as a bridge request, and as a conversation title and id.
// The dispatcher must never crash and must always answer valid JSON; the safe title must
// always be a usable file name; whatever origin is allowed, the policy keeps its directives.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "core/commands.hpp"
#include "core/ai_origins.hpp"
#include "core/mirror.hpp"
#include "core/page_policy.hpp"
#include "core/text.hpp"

namespace {

struct NullVault final : kesto::SecretStore {
  void read(const kesto::VaultEntry&, ReadDone done) override {
    done(stored.empty() ? kesto::VaultStatus::not_found : kesto::VaultStatus::ok, stored);
  }
  void write(const kesto::VaultEntry&, std::string_view s, Done done) override {
    stored = std::string(s);
    done(kesto::VaultStatus::ok);
  }
  void remove(const kesto::VaultEntry&, Done done) override {
    stored.clear();
    done(kesto::VaultStatus::ok);
  }
  std::string stored;
};

struct NullClipboard final : kesto::Clipboard {
  bool write_text(std::string_view, std::string&) override { return true; }
};

struct FuzzFolder final : kesto::DataFolder {
  FuzzFolder() {
    root = std::filesystem::temp_directory_path() / ("kesto-fuzz-" + std::to_string(::getpid()));
  }
  bool app_data_dir(std::filesystem::path& out, std::string&) override {
    out = root;
    return true;
  }
  std::filesystem::path root;
};

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NullVault vault;
  static NullClipboard clipboard;
  static FuzzFolder folder;
  static kesto::PagePolicy policy({"https://account.kesto.invalid", std::nullopt, std::nullopt, {}}, folder);
  static kesto::Services services{vault, clipboard, folder, &policy};
  static unsigned runs = 0;

  const std::string input(reinterpret_cast<const char*>(data), size);

  // Every request is answered exactly once (this store answers at once).
  int answers = 0;
  std::string reply;
  kesto::dispatch_request(input, services, [&](const kesto::Reply& r) {
    ++answers;
    reply = kesto::encode_reply(r);
  });
  check(answers == 1);
  const auto parsed = nlohmann::json::parse(reply, nullptr, false);
  check(!parsed.is_discarded() && parsed.is_object() && parsed.contains("ok"));

  const std::string title = kesto::safe_title(input);
  const auto scalars = kesto::decode_utf8(title);
  check(!scalars.empty() && scalars.size() <= kesto::kSafeTitleMaxScalars);
  for (char32_t c : scalars) check(!kesto::is_file_name_forbidden(c));
  // The trims run once each (blanks, dots, blanks), so a dot behind leading blanks may still
  // lead; a blank never does.
  check(title == "对话" || !kesto::is_unicode_white_space(scalars.front()));

  if (kesto::is_valid_mirror_id(input)) {
    const std::string name = kesto::mirror_file_name(input, input);
    check(name.find('/') == std::string::npos && kesto::is_mirror_file_of(name, input));
  }

  // An allowed origin is one source: the policy still has its eleven directives, and a refused
  // text never becomes an origin.
  const std::string csp = policy.document_csp();
  std::size_t separators = 0;
  for (std::size_t at = csp.find(';'); at != std::string::npos; at = csp.find(';', at + 1)) ++separators;
  check(separators == 10);
  if (const auto origin = kesto::canonical_ai_origin(input)) {
    check(origin->substr(origin->find("://") + 3).find_first_of(" ;,'\"*/?#@\\") == std::string::npos);
    check(kesto::canonical_ai_origin(*origin) == origin);
  }

  // Keep the scratch folder small.
  if (++runs % 512 == 0) {
    std::error_code ec;
    std::filesystem::remove_all(folder.root, ec);
  }
  return 0;
}
