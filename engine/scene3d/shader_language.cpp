#include "engine/scene3d/shader_language.h"

#include <cctype>

namespace eng {

namespace {

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool has_token(const std::string& code, const std::string& token) {
  for (size_t at = code.find(token); at != std::string::npos; at = code.find(token, at + 1)) {
    const size_t end = at + token.size();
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
    if (i < code.size() && code[i] == '=' && (i + 1 >= code.size() || code[i + 1] != '='))
      return true;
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
    if (code.compare(i, name.size(), name) != 0 ||
        (i + name.size() < code.size() && word_char(code[i + name.size()])))
      continue;
    const size_t open = code.find('{', i);
    if (open == std::string::npos) break;
    int depth = 0;
    for (size_t j = open; j < code.size(); ++j) {
      if (code[j] == '{') ++depth;
      if (code[j] == '}' && --depth == 0) {
        std::string body = code.substr(open + 1, j - open - 1);
        code.erase(at, j + 1 - at);
        return body;
      }
    }
    if (error) *error = "unbalanced braces in " + name + "()";
    return {};
  }
  return {};
}

}  // namespace

UserShader parse_user_shader(const std::string& source, std::string* error) {
  UserShader out;
  std::string code = source;
  // Drop the render_mode line: it is read by the Shader resource.
  for (size_t at = code.find("render_mode"); at != std::string::npos;
       at = code.find("render_mode")) {
    const size_t end = code.find(';', at);
    code.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  out.vertex = take_function(code, "vertex", error);
  out.fragment = take_function(code, "fragment", error);
  // Uniform hints: `uniform T name : hint, hint = value;` → `uniform T name = value;`
  std::string common;
  size_t pos = 0;
  while (pos < code.size()) {
    const size_t at = code.find("uniform", pos);
    if (at == std::string::npos || (at > 0 && word_char(code[at - 1]))) {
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
    std::string decl = code.substr(at, end - at);
    const size_t colon = decl.find(':');
    if (colon != std::string::npos) {
      const size_t assign = decl.find('=', colon);
      std::string hints = decl.substr(
          colon + 1, assign == std::string::npos ? std::string::npos : assign - colon - 1);
      std::string head = decl.substr(0, colon);
      while (!head.empty() && std::isspace(static_cast<unsigned char>(head.back())))
        head.pop_back();
      size_t name_start = head.size();
      while (name_start > 0 && word_char(head[name_start - 1])) --name_start;
      UserShader::UniformHints& h = out.hints[head.substr(name_start)];
      h.source_color = has_token(hints, "source_color");
      h.default_black = has_token(hints, "hint_default_black");
      decl = head + (assign == std::string::npos ? "" : " " + decl.substr(assign));
    }
    common += decl + ";";
    pos = end + 1;
  }
  out.common = common;
  out.writes_position = has_token(out.vertex, "POSITION");
  out.uses_alpha_scissor = has_token(out.fragment, "ALPHA_SCISSOR_THRESHOLD");
  out.writes_alpha = assigns(out.fragment, "ALPHA");
  return out;
}

}  // namespace eng
