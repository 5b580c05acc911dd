/*
 * Each overridden callback appends the event and the node's name to a Journal kept by the test,
 * then calls the matching hook if one is set. Probes that share a journal therefore record their
 * order relative to each other, and only() narrows the record to one kind of event.
 */
#pragma once
// A node that writes its callbacks to a shared journal, for order tests.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/node.h"

namespace eng::test {

using Journal = std::vector<std::string>;

class Probe : public Node {
 public:
  Probe(std::string name, Journal* journal) : Node(std::move(name)), journal_(journal) {}

  // The journal line is written before the hook runs, so events caused by a hook are listed after
  // its own.
  std::function<void()> on_enter, on_ready, on_exit;
  std::function<void(double)> on_process, on_physics;

 protected:
  void _enter_tree() override {
    write("enter");
    if (on_enter) on_enter();
  }
  void _ready() override {
    write("ready");
    if (on_ready) on_ready();
  }
  void _exit_tree() override {
    write("exit");
    if (on_exit) on_exit();
  }
  void _process(double delta) override {
    write("process");
    if (on_process) on_process(delta);
  }
  void _physics_process(double delta) override {
    write("physics");
    if (on_physics) on_physics(delta);
  }

 private:
  void write(const char* what) { journal_->push_back(std::string(what) + " " + get_name()); }
  // Not owned: the journal must outlive the probe, whose exit callback may still write to it.
  Journal* journal_;
};

inline std::unique_ptr<Probe> probe(std::string name, Journal* journal) {
  return std::make_unique<Probe>(std::move(name), journal);
}

// The journal lines that begin with `prefix`.
inline Journal only(const Journal& journal, const std::string& prefix) {
  Journal out;
  // rfind with position 0 tests the start of the line alone: "enter" keeps "enter A" and drops
  // "exit enter".
  for (const auto& line : journal)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

}  // namespace eng::test
