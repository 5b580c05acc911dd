#pragma once
// WebOS: the OS of the browser build. A page has no command line, no processes and no
// address list; its data directory is the page's persistent storage (web_storage.h), its
// feature tags come from the browser ("web", and "web_android" or "web_ios" on phones and
// tablets), and it knows the page's address.
//
//   eng::WebOS system;
//   eng::OSOverride use_os(system);
//
// Browser build only. Main thread only.

#include "engine/core/os.h"

namespace eng {

class WebOS final : public OS {
 public:
  WebOS();

  std::string get_name() const override { return "Web"; }
  const std::vector<std::string>& get_cmdline_args() const override { return none_; }
  const std::vector<std::string>& get_cmdline_user_args() const override { return none_; }
  bool has_feature(std::string_view tag) const override;
  std::vector<std::string> get_features() const override { return features_; }
  std::string get_user_data_dir() override;
  std::optional<std::string> get_environment(std::string_view name) const override;
  std::string get_executable_path() const override { return {}; }
  std::int64_t create_process(const std::string& program, const std::vector<std::string>& args,
                              std::string* error = nullptr) override;
  std::vector<std::string> get_local_addresses() const override { return {}; }
  std::uint64_t get_ticks_usec() const override;
  std::optional<PageLocation> get_page_location() const override { return page_; }

 private:
  std::vector<std::string> none_;
  std::vector<std::string> features_;
  PageLocation page_;
  double start_ms_ = 0.0;
};

}  // namespace eng
