#pragma once
// The framework's side of one web view: the bridge messages its page posts, the page
// listeners registered through it, and which document it shows. Internal to fw_core.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "access.hpp"
#include "framework/platform.hpp"

namespace fw::detail {

class AppCore;

// Main thread only.
class WebViewHostImpl : public platform::WebViewHost {
 public:
  WebViewHostImpl(std::weak_ptr<AppCore> core, std::string label);

  void on_message(std::string_view text, std::unique_ptr<platform::MessageReply> reply) override;
  void on_document_started() override;
  void on_closed() override;
  void on_failed(const Error& error) override;

  std::uint64_t add_page_listener(const std::string& event);
  void remove_page_listener(const std::string& event, std::uint64_t id);
  std::vector<std::uint64_t> page_listeners(const std::string& event) const;
  // Which top-level document is shown: counts the documents started.
  std::uint64_t document() const { return document_; }

 private:
  void handle_message(std::string_view text, std::unique_ptr<platform::MessageReply> reply);

  std::weak_ptr<AppCore> core_;
  std::string label_;
  std::uint64_t document_ = 0;
  std::map<std::string, std::vector<std::uint64_t>, std::less<>> page_listeners_;
  std::uint64_t next_page_listener_ = 1;
  AccessVerdicts verdicts_;  // for the document shown
};

}  // namespace fw::detail
