#pragma once
// Signal<Args...>: synchronous notification to connected handlers, in connection order.
//
//   eng::Signal<int, bool> died;                                    // a member of the emitter
//   auto id = died.connect(this, &Hud::on_died);                    // member function
//   died.connect(this, [this, slot](int k, bool head) { ... });     // lambda, extra bound args
//   died.connect([](int, bool) { ... }, eng::CONNECT_ONE_SHOT);     // no receiver
//   if (!died.is_connected(this, &Hud::on_died)) ...                // "connect once"
//   died.emit(3, true);
//
// A connection with a receiver dies with it. emit() walks the connections as they were when
// it began: handlers may connect (called from the next emit on), disconnect (no longer called,
// even later in this emit) or free nodes, the emitter included (the emit then stops).
// The arguments are copied once per emit, so no handler can pull them from under another.
// A task may co_await a signal (task.h); cancel_waiters() cancels such waiting tasks.
// Main thread only.

#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/object.h"

namespace eng {

using ConnectionId = std::uint64_t;  // 0 is "no connection"

enum ConnectFlags : unsigned {
  CONNECT_ONE_SHOT = 1u << 0,  // disconnects itself before its first call
};

template <class... Args>
class SignalAwaiter;

namespace detail {

// Implemented by a task waiting on a signal, so the signal can cancel it (task.h).
class SignalWaiter {
 public:
  virtual void cancel_wait() = 0;

 protected:
  ~SignalWaiter() = default;
};

ConnectionId next_connection_id();

// The identity of a connected member function, for "already connected" tests.
struct MethodKey {
  const void* receiver = nullptr;
  std::array<unsigned char, 16> bytes{};
  bool operator==(const MethodKey&) const = default;

  template <class T, class M>
  static MethodKey of(T* receiver, M method) {
    static_assert(sizeof(M) <= sizeof(bytes), "member function pointer too large");
    MethodKey key;
    key.receiver = receiver;
    std::memcpy(key.bytes.data(), &method, sizeof(M));
    return key;
  }
};

}  // namespace detail

template <class... Args>
class Signal {
 public:
  using Handler = std::function<void(const Args&...)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  ~Signal() {
    if (!state_) return;
    state_->destroyed = true;
    state_->cancel_waiters();  // also clears the slots unless an emit is under way
  }

  // A handler that lives as long as `receiver` (null: as long as the signal).
  template <class F>
  requires std::invocable<F&, const Args&...> ConnectionId connect(const Object* receiver,
                                                                   F&& handler,
                                                                   unsigned flags = 0) {
    return add(Slot{0,
                    receiver ? receiver->liveness() : nullptr,
                    Handler(std::forward<F>(handler)),
                    {},
                    nullptr,
                    (flags & CONNECT_ONE_SHOT) != 0,
                    false});
  }
  template <class F>
  requires std::invocable<F&, const Args&...> ConnectionId connect(F&& handler,
                                                                   unsigned flags = 0) {
    return connect(nullptr, std::forward<F>(handler), flags);
  }
  // A member function of `receiver`; its return value, if any, is dropped.
  template <class T, class M>
  requires std::is_member_function_pointer_v<M> && std::invocable<M, T*, const Args&...>
      ConnectionId connect(T* receiver, M method, unsigned flags = 0) {
    static_assert(std::is_base_of_v<Object, T>, "the receiver must be an Object");
    return add(Slot{
        0, receiver->liveness(),
        [receiver, method](const Args&... args) { std::invoke(method, receiver, args...); },
        detail::MethodKey::of(receiver, method), nullptr, (flags & CONNECT_ONE_SHOT) != 0, false});
  }

  bool disconnect(ConnectionId id) { return state_ && state_->disconnect(id); }
  template <class T, class M>
  requires std::is_member_function_pointer_v<M>
  bool disconnect(T* receiver, M method) {
    if (!state_) return false;
    const auto key = detail::MethodKey::of(receiver, method);
    Slot* slot = state_->find([&key](const Slot& s) { return s.method == key; });
    if (!slot) return false;
    state_->kill(*slot);
    state_->tidy();
    return true;
  }
  void disconnect_all() {
    if (!state_) return;
    state_->for_each([this](Slot& s) { state_->kill(s); });
    state_->tidy();
  }

  bool is_connected(ConnectionId id) const {
    return state_ && state_->find([id](const Slot& s) { return s.id == id; });
  }
  template <class T, class M>
  requires std::is_member_function_pointer_v<M>
  bool is_connected(T* receiver, M method) const {
    if (!state_) return false;
    const auto key = detail::MethodKey::of(receiver, method);
    return state_->find([&key](const Slot& s) { return s.method == key; }) != nullptr;
  }
  // Live connections (dead receivers and spent one-shots do not count).
  int connection_count() const {
    int n = 0;
    if (state_) state_->for_each([&n](Slot& s) { n += s.live(); });
    return n;
  }

  void emit(Args... args) {
    if (!state_) return;
    const std::shared_ptr<State> state = state_;  // a handler may destroy this signal
    ++state->emitting;
    const std::size_t count = state->slots.size();  // slots added now wait in `pending`
    for (std::size_t i = 0; i < count && !state->destroyed; ++i) {
      Slot& slot = state->slots[i];
      if (!slot.live()) {
        state->has_dead = true;
        continue;
      }
      if (slot.one_shot) state->kill(slot);
      slot.handler(args...);
    }
    --state->emitting;
    state->tidy();
  }

  // Tasks waiting on this signal are cancelled: they never resume (task.h).
  void cancel_waiters() {
    if (state_) state_->cancel_waiters();
  }

 private:
  template <class...>
  friend class SignalAwaiter;

  struct Slot {
    ConnectionId id;
    std::shared_ptr<detail::Liveness> receiver;  // null: no receiver
    Handler handler;
    detail::MethodKey method;
    detail::SignalWaiter* waiter;
    bool one_shot;
    bool dead;
    bool live() const { return !dead && (!receiver || receiver->alive); }
  };

  struct State {
    std::vector<Slot> slots;
    std::vector<Slot> pending;  // connected while emitting; joins `slots` afterwards
    int emitting = 0;
    bool has_dead = false;
    bool destroyed = false;

    template <class F>
    void for_each(F&& f) {
      for (Slot& s : slots) f(s);
      for (Slot& s : pending) f(s);
    }
    template <class P>
    Slot* find(P&& pred) {
      for (Slot& s : slots)
        if (s.live() && pred(s)) return &s;
      for (Slot& s : pending)
        if (s.live() && pred(s)) return &s;
      return nullptr;
    }
    bool kill(Slot& slot) {
      if (slot.dead) return false;
      slot.dead = true;
      has_dead = true;
      return true;
    }
    bool disconnect(ConnectionId id) {
      Slot* slot = find([id](const Slot& s) { return s.id == id; });
      if (!slot) return false;
      kill(*slot);
      tidy();
      return true;
    }
    void cancel_waiters() {
      // Cancelling a task may disconnect other waiters, so search again after each.
      while (Slot* slot = find([](const Slot& s) { return s.waiter != nullptr; })) {
        detail::SignalWaiter* waiter = slot->waiter;
        kill(*slot);
        waiter->cancel_wait();
      }
      tidy();
    }
    // Drops dead slots and takes in the pending ones, unless an emit is walking them.
    void tidy() {
      if (emitting > 0) return;
      if (destroyed) {
        slots.clear();
        pending.clear();
        return;
      }
      if (has_dead) {
        std::erase_if(slots, [](const Slot& s) { return !s.live(); });
        has_dead = false;
      }
      for (Slot& s : pending)
        if (s.live()) slots.push_back(std::move(s));
      pending.clear();
    }
  };

  // A one-shot connection for a task waiting on this signal (task.h).
  ConnectionId connect_waiter(detail::SignalWaiter* waiter, Handler handler) {
    return add(Slot{0, nullptr, std::move(handler), {}, waiter, true, false});
  }

  ConnectionId add(Slot slot) {
    if (!state_) state_ = std::make_shared<State>();
    slot.id = detail::next_connection_id();
    const ConnectionId id = slot.id;
    if (state_->emitting > 0) {
      state_->pending.push_back(std::move(slot));
    } else {
      state_->tidy();
      state_->slots.push_back(std::move(slot));
    }
    return id;
  }

  // Made on the first connection: a signal nobody listens to costs one null pointer.
  std::shared_ptr<State> state_;
};

}  // namespace eng
