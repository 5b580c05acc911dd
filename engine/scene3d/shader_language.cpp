/*
 * Splits a surface shader by cutting pieces out of a working copy of its source. The render_mode
 * statements go first, then the bodies of vertex() and fragment(), and last the uniforms are
 * rewritten as bare declarations while their hints and initializers move into maps. Whatever is
 * left, in its old order, becomes the common part. The flags at the end come from whole-word
 * searches in the two bodies. It works on text with no syntax tree, so the order of these cuts
 * matters.
 */
#include "engine/scene3d/shader_language.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace eng {

namespace {

// The cast matters: isalnum() is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool has_token(const std::string& code, const std::string& token) {
  for (size_t at = code.find(token); at != std::string::npos; at = code.find(token, at + 1)) {
    const size_t end = at + token.size();
    // Both neighbours must be non-word characters, so ALPHA is not found inside
    // ALPHA_SCISSOR_THRESHOLD: the underscore after it counts as part of the word.
    if ((at == 0 || !word_char(code[at - 1])) && (end >= code.size() || !word_char(code[end])))
      return true;
  }
  return false;
}

/// Whether `token` is assigned to somewhere (`ALPHA =`, `ALPHA *=`, ...), not only read.
bool assigns(const std::string& code, const std::string& token) {
  for (size_t at = code.find(token); at != std::string::npos; at = code.find(token, at + 1)) {
    const size_t end = at + token.size();
    if ((at > 0 && word_char(code[at - 1])) || (end < code.size() && word_char(code[end])))
      continue;
    size_t i = end;
    while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
    // A second '=' makes it a comparison, so `ALPHA == 1.0` does not count as an assignment.
    if (i < code.size() && code[i] == '=' && (i + 1 >= code.size() || code[i + 1] != '='))
      return true;
    // Compound forms put the operator before the '=', as in `ALPHA *= 0.5`.
    if (i + 1 < code.size() && std::string("+-*/").find(code[i]) != std::string::npos &&
        code[i + 1] == '=')
      return true;
  }
  return false;
}

/// Removes `void name() { ... }` from `code` and returns its body, or "" when absent.
std::string take_function(std::string& code, const std::string& name, std::string* error) {
  for (size_t at = code.find("void"); at != std::string::npos; at = code.find("void", at + 1)) {
    if (at > 0 && word_char(code[at - 1])) continue;
    size_t i = at + 4;
    while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
    // The name must end here as well: looking for "fragment" passes over `void fragment_helper()`,
    // which then stays in the common code.
    if (code.compare(i, name.size(), name) != 0 ||
        (i + name.size() < code.size() && word_char(code[i + name.size()])))
      continue;
    const size_t open = code.find('{', i);
    if (open == std::string::npos) break;
    int depth = 0;
    // Counts nested braces, so an `if` block inside the body does not end it; the function closes
    // where the depth returns to 0.
    for (size_t j = open; j < code.size(); ++j) {
      if (code[j] == '{') ++depth;
      if (code[j] == '}' && --depth == 0) {
        std::string body = code.substr(open + 1, j - open - 1);
        // Erases from `void` through the closing brace, so the function does not turn up again in
        // the common code. The body was copied first, without its outer braces.
        code.erase(at, j + 1 - at);
        return body;
      }
    }
    // Reached when the text ends with a brace still open; `code` is then left as it was.
    if (error) *error = "unbalanced braces in " + name + "()";
    return {};
  }
  return {};
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A GLSL number literal ("1", "-0.5", "2.0e3", "1.0f"), the whole text.
bool number(std::string_view text, float* out) {
  // strtof() needs a terminated string, which a string_view does not promise, hence the copy.
  std::string t(trimmed(text));
  if (!t.empty() && (t.back() == 'f' || t.back() == 'F')) t.pop_back();
  if (t.empty()) return false;
  char* end = nullptr;
  *out = std::strtof(t.c_str(), &end);
  // The whole text must be consumed: "1.0" passes, while "1.0 + x" stops early and is refused.
  return end == t.c_str() + t.size();
}

// The value of a uniform's initializer for its type, or monostate when it is no literal.
ShaderParameter literal(std::string_view type, std::string_view text) {
  text = trimmed(text);
  if (type == "bool") {
    if (text == "true") return true;
    if (text == "false") return false;
    return {};
  }
  if (type == "int") {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Trailing text such as the ".5" of "1.5" and values too large for an int both give monostate.
    if (ec != std::errc() || end != text.data() + text.size()) return {};
    return v;
  }
  if (type == "float") {
    float v = 0.0f;
    return number(text, &v) ? ShaderParameter(v) : ShaderParameter();
  }
  if (type != "vec2" && type != "vec3" && type != "vec4") return {};
  // The digit in the type name is the component count: "vec3" gives '3' - '0' = 3. The check above
  // leaves only 2, 3 and 4.
  const std::size_t size = static_cast<std::size_t>(type[3] - '0');
  if (text.substr(0, type.size()) != type) return {};
  std::string_view args = trimmed(text.substr(type.size()));
  if (args.size() < 2 || args.front() != '(' || args.back() != ')') return {};
  args = args.substr(1, args.size() - 2);
  std::vector<float> v;
  // The `<=` lets an empty last piece be seen. "0.4, 0.3" has 8 characters: the pieces start at 0
  // and 4, then `at` becomes 9 and the loop ends. "0.4," starts another piece at its end, which is
  // empty and no number, so the constructor is refused; `vec3()` fails the same way.
  for (std::size_t at = 0; at <= args.size();) {
    const std::size_t comma = std::min(args.find(',', at), args.size());
    float f = 0.0f;
    if (!number(args.substr(at, comma - at), &f)) return {};
    v.push_back(f);
    at = comma + 1;
  }
  if (v.size() == 1) v.assign(size, v.front());  // vec4(1.0): every component
  if (v.size() != size) return {};
  if (size == 2) return Vector2(v[0], v[1]);
  if (size == 3) return Vector3(v[0], v[1], v[2]);
  return Vector4(v[0], v[1], v[2], v[3]);
}

}  // namespace

UserShader parse_user_shader(const std::string& source, std::string* error) {
  UserShader out;
  std::string code = source;
  // Drop the render_mode line: it is read by the Shader resource.
  for (size_t at = code.find("render_mode"); at != std::string::npos;
       at = code.find("render_mode")) {
    const size_t end = code.find(';', at);
    // Without a ';' the rest of the source is erased. Each pass removes the word it found, so
    // searching again from the start still ends.
    code.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  out.vertex = take_function(code, "vertex", error);
  out.fragment = take_function(code, "fragment", error);
  // Uniforms: `uniform T name : hint, hint = value;` → `uniform T name;`, the hints and the
  // initializer kept aside.
  std::string common;
  size_t pos = 0;
  while (pos < code.size()) {
    const size_t at = code.find("uniform", pos);
    // Only the whole word starts a declaration. For a name like `uniform_scale` the text through
    // its first seven letters is copied and the scan goes on behind them.
    if (at == std::string::npos || (at > 0 && word_char(code[at - 1])) ||
        (at + 7 < code.size() && word_char(code[at + 7]))) {  // a word that begins so
      const size_t stop = at == std::string::npos ? code.size() : at + 7;
      common += code.substr(pos, stop - pos);
      pos = stop;
      continue;
    }
    const size_t end = code.find(';', at);
    if (end == std::string::npos) {
      if (error) *error = "uniform without ';'";
      common += code.substr(pos);
      break;
    }
    common += code.substr(pos, at - pos);
    const std::string decl = code.substr(at, end - at);
    const size_t assign = decl.find('=');
    // A ':' counts as the start of hints only before the '='. In `uniform vec4 tint : source_color
    // = vec4(1.0)` the head is "uniform vec4 tint"; with an initializer but no hints, `colon`
    // equals `assign` and the hint step is skipped.
    const size_t colon = std::min(decl.find(':'), assign);
    std::string head(trimmed(std::string_view(decl).substr(0, colon)));
    size_t name_start = head.size();
    while (name_start > 0 && word_char(head[name_start - 1])) --name_start;
    const std::string name = head.substr(name_start);
    if (colon != std::string::npos && colon != assign) {
      const std::string hints = decl.substr(
          colon + 1, assign == std::string::npos ? std::string::npos : assign - colon - 1);
      UserShader::UniformHints& h = out.hints[name];
      h.source_color = has_token(hints, "source_color");
      h.default_black = has_token(hints, "hint_default_black");
    }
    if (assign != std::string::npos) {
      // What stands before the name is "uniform vec4" in that example, and its last word, "vec4",
      // is the type. The views point into `head` and `decl`, which both outlive them.
      const std::string_view before = trimmed(std::string_view(head).substr(0, name_start));
      size_t type_start = before.size();
      while (type_start > 0 && word_char(before[type_start - 1])) --type_start;
      const std::string_view value = std::string_view(decl).substr(assign + 1);
      const ShaderParameter v = literal(before.substr(type_start), value);
      // An earlier error is kept rather than overwritten, and parsing goes on, so the caller still
      // receives every part.
      if (std::holds_alternative<std::monostate>(v) && error && error->empty())
        *error = "uniform " + name + ": the initializer '" + std::string(trimmed(value)) +
                 "' is no literal of its type";
      out.defaults[name] = v;
    }
    common += head + ";";
    pos = end + 1;
  }
  out.common = common;
  // Any mention of POSITION sets this flag, a read included, whereas ALPHA below has to be
  // assigned to.
  out.writes_position = has_token(out.vertex, "POSITION");
  out.uses_alpha_scissor = has_token(out.fragment, "ALPHA_SCISSOR_THRESHOLD");
  out.writes_alpha = assigns(out.fragment, "ALPHA");
  return out;
}

}  // namespace eng
