/*
 * Answers OS queries for a web page. The constructor reads the user agent, touch support and
 * address from JavaScript once; feature and page queries then use those stored copies, while the
 * data directory and environment are looked up on each call.
 */
#include "engine/core/web_os.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/core/feature_tags.h"
#include "engine/core/web_storage.h"

namespace eng {

namespace {

// A text of the page's JavaScript (an expression), copied out of the browser.
std::string page_text(const char* expression) {
  // The script allocates the result on the module's heap, with one byte more than the UTF-8 length
  // for the terminator, and returns its address as an integer. String() turns a missing property
  // into the text "undefined".
  char* text = reinterpret_cast<char*>(EM_ASM_INT(
      {
        var value = String(eval(UTF8ToString($0)));
        var size = lengthBytesUTF8(value) + 1;
        var out = _malloc(size);
        stringToUTF8(value, out, size);
        return out;
      },
      expression));
  std::string out = text != nullptr ? text : "";
  // Pairs with the script's _malloc, once the text has been copied.
  std::free(text);
  return out;
}

}  // namespace

WebOS::WebOS() : start_ms_(emscripten_get_now()) {
  const std::string agent = page_text("navigator.userAgent");
  // The bitwise OR turns an undefined property into 0.
  const int touch_points = EM_ASM_INT({ return navigator.maxTouchPoints | 0; });
  features_ = web_feature_tags(agent, touch_points);
  page_.protocol = page_text("location.protocol");
  page_.hostname = page_text("location.hostname");
  page_.origin = page_text("location.origin");
  page_.pathname = page_text("location.pathname");
  page_.search = page_text("location.search");
}

bool WebOS::has_feature(std::string_view tag) const {
  return std::find(features_.begin(), features_.end(), tag) != features_.end();
}

std::string WebOS::get_user_data_dir() {
  const std::string dir = web_user_data_dir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);  // failure shows when a file is written
  return dir;
}

std::optional<std::string> WebOS::get_environment(std::string_view name) const {
  // A string_view need not end in a null character, which getenv requires, hence the temporary
  // string.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::int64_t WebOS::create_process(const std::string& program, const std::vector<std::string>&,
                                   std::string* error) {
  if (error) *error = program + ": a web page cannot start programs";
  return -1;
}

std::uint64_t WebOS::get_ticks_usec() const {
  // Milliseconds since construction become microseconds: 1.5 ms gives 1500.
  return static_cast<std::uint64_t>((emscripten_get_now() - start_ms_) * 1000.0);
}

}  // namespace eng
