#pragma once
// Access control: which page may call which command. Permission manifests and
// capabilities are resolved once, when the application is built, into a table from
// command name to the places that may (or may not) call it.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.hpp"
#include "framework/config.hpp"
#include "framework/result.hpp"
#include "framework/url.hpp"

namespace fw::detail {

// A permission manifest and how its names are qualified: a facility's identifiers and
// commands both get "<facility>:", the core's identifiers get "core:".
struct ManifestSource {
  std::string origin;  // named in failure descriptions: a file, or "facility opener"
  std::string text;
  std::string identifier_prefix;
  std::string command_prefix;
};

// Where a capability reaches: windows by exact label, remote addresses by URL pattern,
// and whether the pages of the embedded page set count.
struct Reach {
  std::vector<std::string> windows;
  std::vector<url::UrlPattern> remote;
  bool local = false;
};

// The caller of one command, as the check sees it.
struct Caller {
  std::string_view window_label;
  std::string_view url;  // the calling web view's current address
  bool local = false;    // the address is a page of the embedded page set
};

class AccessTable {
 public:
  bool admits(std::string_view command, const Caller& caller) const;
  // Whether any capability allows `command` somewhere (admits is false everywhere else).
  bool allows_anywhere(std::string_view command) const { return allowed_.contains(command); }

  void allow(const std::string& command, std::shared_ptr<const Reach> reach);
  void deny(const std::string& command, std::shared_ptr<const Reach> reach);

 private:
  using Entries = std::map<std::string, std::vector<std::shared_ptr<const Reach>>, std::less<>>;
  Entries allowed_;
  Entries denied_;
};

// One web view's verdicts, kept while its address stays the same: the address is parsed and
// the patterns tested once per command there rather than on every call. The verdict depends
// on nothing else (the table never changes once built), so keeping it is exact; a new
// document forgets them all the same. Main thread only.
class AccessVerdicts {
 public:
  // Whether the window `label`, showing `url`, may call `command`; `local_origin` is the
  // origin of the embedded page set.
  bool admits(const AccessTable& table, std::string_view command, std::string_view label, std::string_view url,
              std::string_view local_origin);
  void forget();

 private:
  std::string label_;
  std::string url_;
  bool local_ = false;
  bool known_ = false;  // label_, url_ and local_ describe the caller the verdicts are for
  std::map<std::string, bool, std::less<>> verdicts_;
};

// The refusal every page gets for a call the table does not admit.
std::string refusal_text(std::string_view command);

// The manifest of a command table: "allow-<command>" and "deny-<command>" for each, the
// command's '_' spelt '-' in the identifier.
std::string command_manifest(CommandTable commands);

// Reads the manifests and the capabilities (config files "capabilities/*.json") into a
// table. Fails on a file that does not parse, a malformed entry, a URL pattern that does
// not compile, or a capability naming a permission nobody declared.
Result<AccessTable> resolve_access(const std::vector<ManifestSource>& manifests,
                                   const std::vector<EmbeddedFile>& capability_files);

}  // namespace fw::detail
