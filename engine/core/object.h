#pragma once
// Object model: identity, liveness and weak handles.
//
//   class Enemy : public eng::Node { ... };
//   eng::Weak<Enemy> target = enemy;        // remembers the object, not just its memory
//   if (Enemy* e = target.get()) aim_at(e);  // null once the enemy is gone
//
//   eng::Ref<Material> mat = eng::make_ref<Material>();   // shared ownership (resources)
//
// Objects are neither copyable nor movable. Each has an ObjectId that is never reused
// within a run. Nodes are owned by their parents; anything that refers to an object it does
// not own across frames holds a Weak<T> and tests it before use.

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>

namespace eng {

// 0 is "no object"; real ids count up from 1 and are never reused.
using ObjectId = std::uint64_t;

template <class T>
using Ref = std::shared_ptr<T>;

template <class T, class... A>
Ref<T> make_ref(A&&... args) {
  return std::make_shared<T>(std::forward<A>(args)...);
}

namespace detail {
// Shared between an object and every handle to it; cleared when the object dies.
struct Liveness {
  bool alive = true;
};
class TaskPromiseBase;
}  // namespace detail

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId get_instance_id() const { return id_; }

  // False from the moment the object starts dying (nodes: before their exit from the
  // tree is complete and their destructor runs).
  bool is_alive() const { return alive_; }

  // The liveness block that weak handles and signal connections share; made on first use.
  const std::shared_ptr<detail::Liveness>& liveness() const;

 protected:
  // Weak handles and connections to this object go dead now, ahead of destruction.
  void mark_dead();
  // Destroys the suspended coroutine frames this object owns (task.h).
  void cancel_tasks();

 private:
  friend class detail::TaskPromiseBase;
  ObjectId id_;
  mutable std::shared_ptr<detail::Liveness> liveness_;
  detail::TaskPromiseBase* tasks_ = nullptr;  // intrusive list of owned task frames
  bool alive_ = true;
};

// A handle that does not keep its object alive and knows when it is gone.
template <class T>
class Weak {
 public:
  Weak() = default;
  Weak(std::nullptr_t) {}
  Weak(T* object) : object_(object) {
    if (object) live_ = object->liveness();
  }
  Weak(const Ref<T>& ref) : Weak(ref.get()) {}
  template <class U>
  requires std::convertible_to<U*, T*> Weak(const Weak<U>& other)
      : object_(other.object_), live_(other.live_) {}

  T* get() const { return live_ && live_->alive ? object_ : nullptr; }
  bool is_valid() const { return get() != nullptr; }
  explicit operator bool() const { return is_valid(); }
  T* operator->() const { return get(); }
  void reset() {
    object_ = nullptr;
    live_.reset();
  }

  // Two handles are equal when they were made from the same object (alive or not).
  template <class U>
  bool operator==(const Weak<U>& other) const {
    return live_ == other.live_;
  }
  bool operator==(const T* object) const { return get() == object; }

 private:
  template <class U>
  friend class Weak;
  T* object_ = nullptr;
  std::shared_ptr<detail::Liveness> live_;
};

// A shared, named asset: meshes, materials, outfits, profiles.
class Resource : public Object {
 public:
  std::string resource_name;
  std::string resource_path;
};

}  // namespace eng
