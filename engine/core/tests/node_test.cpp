/*
 * Checks a node's life from construction to deletion: the order of enter, ready and exit
 * callbacks, names, path and type lookup, child order, owners, metadata, groups and deferred
 * deletion. Lifecycle tests build probe nodes that write to a shared journal, attach them to a
 * SceneTree and compare the journal with an exact list. Tests of names, lookup, owners and
 * metadata mostly use bare nodes, since these work without a tree. Children are handed over as
 * unique_ptr, so the raw pointers that add_child returns stay usable just as long as the node
 * lives in its parent or in the pointer remove_child gives back.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tests/tree_probe.h"

namespace eng {
namespace {

using test::Journal;
using test::only;
using test::probe;

TEST(NodeLifecycle, EnterParentFirstReadyChildrenFirstExitLastChildFirst) {
  Journal j;  // outlives the tree, whose teardown still writes to it
  SceneTree tree;
  auto a = probe("A", &j);
  auto* b = a->add_child(probe("B", &j));
  b->add_child(probe("D", &j));
  a->add_child(probe("C", &j));

  // Building the subtree outside the tree writes nothing: the journal isn't cleared before the
  // check below, and its first entry is "enter A".
  Node* added = tree.get_root()->add_child(std::move(a));
  EXPECT_EQ(j, (Journal{"enter A", "enter B", "enter D", "enter C", "ready D", "ready B", "ready C",
                        "ready A"}));

  j.clear();
  // Removal hands ownership back, so the subtree survives and can be added again below. Exits run
  // in the exact reverse of the enters: A B D C going in, C D B A coming out.
  std::unique_ptr<Node> out = tree.get_root()->remove_child(added);
  EXPECT_EQ(j, (Journal{"exit C", "exit D", "exit B", "exit A"}));
  EXPECT_FALSE(out->is_inside_tree());

  j.clear();
  tree.get_root()->add_child(std::move(out));  // ready only once in a node's life
  EXPECT_EQ(j, (Journal{"enter A", "enter B", "enter D", "enter C"}));
}

TEST(NodeLifecycle, ChildrenAddedDuringCallbacks) {
  Journal j;  // outlives the tree, whose teardown still writes to it
  SceneTree tree;
  auto a = probe("A", &j);
  // Taken before the move into the tree empties the unique_ptr; the callbacks need it to add
  // children to the node they run on.
  test::Probe* pa = a.get();
  // Added in _enter_tree: enters at once, is ready with its parent (before it).
  pa->on_enter = [&] { pa->add_child(probe("E", &j)); };
  // Added in _ready: enters and is ready at once.
  pa->on_ready = [&] { pa->add_child(probe("R", &j)); };
  tree.get_root()->add_child(std::move(a));
  EXPECT_EQ(j, (Journal{"enter A", "enter E", "ready E", "ready A", "enter R", "ready R"}));
}

TEST(NodeLifecycle, SignalsFollowCallbacks) {
  Journal j;  // outlives the tree, whose teardown still writes to it
  SceneTree tree;
  auto a = probe("A", &j);
  a->tree_entered.connect([&] { j.push_back("tree_entered"); });
  a->ready.connect([&] { j.push_back("ready signal"); });
  a->tree_exiting.connect([&] { j.push_back("tree_exiting"); });
  a->tree_exited.connect([&] { j.push_back("tree_exited"); });
  Node* n = tree.get_root()->add_child(std::move(a));
  // Freeing a node that is in the tree takes it out first, so the exit callback and both exit
  // signals still run before it is gone.
  n->free();
  EXPECT_EQ(j, (Journal{"enter A", "tree_entered", "ready A", "ready signal", "exit A",
                        "tree_exiting", "tree_exited"}));
}

// The parent keeps sibling names unique, because a path must lead to one child. The cases share
// one parent, so each result depends on the names added before it.
TEST(NodeNames, SiblingClashesAreRenamed) {
  Node parent;
  const auto add = [&](const char* name) {
    return parent.add_child(std::make_unique<Node>(name))->get_name();
  };
  EXPECT_EQ(add("A"), "A");
  EXPECT_EQ(add("A"), "A2");
  // A trailing number is counted up, not extended: "A2" is taken and becomes "A3", not "A22". The
  // next "A" then finds A, A2 and A3 in use and becomes "A4".
  EXPECT_EQ(add("A2"), "A3");
  EXPECT_EQ(add("A"), "A4");
  EXPECT_EQ(add("Step1"), "Step1");
  EXPECT_EQ(add("Step1"), "Step2");
  EXPECT_EQ(add("AK-74M"), "AK-74M");
  // The characters '/', '.', ':' and '@' each turn into '_'. A slash left in a name would be read
  // as a separator by get_node; the hyphen in the case above is kept.
  EXPECT_EQ(add("a/b.c:d@e"), "a_b_c_d_e");

  Node* b = parent.add_child(std::make_unique<Node>("B"));
  b->set_name("A");  // renaming into a clash renames too
  // A to A4 are held by siblings, so the first free number is 5. Going back to "B" works because
  // the rename gave that name up.
  EXPECT_EQ(b->get_name(), "A5");
  b->set_name("B");
  EXPECT_EQ(b->get_name(), "B");
}

TEST(NodeLookup, Paths) {
  SceneTree tree;
  Node* main = tree.get_root()->add_child(std::make_unique<Node>("Main"));
  Node* head = main->add_child(std::make_unique<Node>("Head"));
  Node* camera = head->add_child(std::make_unique<Node>("Camera"));
  Node* weapons = main->add_child(std::make_unique<Node>("Weapons"));

  // Relative paths start at `from`, while a leading slash starts at the tree's root, whose own
  // name must be the first part. A trailing slash and "." change nothing, and a missing step, an
  // empty path or going above the root gives null.
  const struct {
    const Node* from;
    const char* path;
    const Node* expected;
  } cases[] = {
      {main, "Head/Camera", camera},
      {main, "Head/Camera/", camera},
      {camera, "../../Weapons", weapons},
      {head, ".", head},
      {head, "./Camera", camera},
      {main, "Head/../Head/Camera", camera},
      {camera, "/root/Main/Weapons", weapons},
      {main, "Missing", nullptr},
      {main, "Head/Missing/Camera", nullptr},
      {main, "", nullptr},
      {tree.get_root(), "..", nullptr},
      {camera, "/elsewhere/Main", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(c.from->get_node(c.path), c.expected) << c.path;
  EXPECT_EQ(camera->get_path(), "/root/Main/Head/Camera");
}

TEST(NodeLookup, FindInTreeOrder) {
  Node root("R");
  Node* a = root.add_child(std::make_unique<Node>("A"));
  auto* a_mesh = a->add_child(std::make_unique<Node3D>("Mesh"));
  auto* b = root.add_child(std::make_unique<Node3D>("B"));
  auto* b_mesh = b->add_child(std::make_unique<Node3D>("Mesh"));

  EXPECT_EQ(root.find_child("Mesh"), a_mesh);  // depth first beats a shallower later match
  // With false the search stays among direct children, here A and B, so neither mesh is reached.
  EXPECT_EQ(root.find_child("Mesh", false), nullptr);
  EXPECT_EQ(root.find_child_of_type<Node3D>(), a_mesh);
  // A is a plain Node and is passed over; B is the first direct child of the wanted type.
  EXPECT_EQ(root.find_child_of_type<Node3D>(false), b);
  // Passing true lets the node itself be part of the result, ahead of its descendants.
  EXPECT_EQ(b->find_children_of_type<Node3D>(true), (std::vector<Node3D*>{b, b_mesh}));
  EXPECT_EQ(root.find_children_of_type<Node3D>(), (std::vector<Node3D*>{a_mesh, b, b_mesh}));
  EXPECT_EQ(b_mesh->find_parent_of_type<Node3D>(), b);
  EXPECT_EQ(a_mesh->find_parent_of_type<Node3D>(a), nullptr);  // not above the stop
  EXPECT_EQ(root.get_node_as<Node3D>("B/Mesh"), b_mesh);
  // The path does lead to a node, but it is not a Node3D, so the typed lookup gives null instead
  // of a wrongly typed pointer.
  EXPECT_EQ(root.get_node_as<Node3D>("A"), nullptr);
}

TEST(NodeChildren, RefusedAdditionsLeaveTheChildWithTheCaller) {
  LogCapture logs;
  Node root("R");
  auto top = std::make_unique<Node>("Top");
  Node* inner = top->add_child(std::make_unique<Node>("Inner"));
  // std::move is just a cast, and a refused add_child doesn't take the pointer. If it did, `top`
  // would be empty here and the whole subtree, with `inner` in it, would be gone.
  EXPECT_EQ(inner->add_child(std::move(top)), nullptr);  // would be its own ancestor
  ASSERT_TRUE(top);
  EXPECT_EQ(logs.count(LogLevel::ERROR), 1u);
  // The same pointer is still good for a valid parent, which shows that the refusal left the
  // subtree intact.
  EXPECT_EQ(root.add_child(std::move(top))->get_name(), "Top");
}

TEST(NodeChildren, MoveAndIndex) {
  Node root("R");
  Node* a = root.add_child(std::make_unique<Node>("A"));
  Node* b = root.add_child(std::make_unique<Node>("B"));
  Node* c = root.add_child(std::make_unique<Node>("C"));
  root.move_child(c, 0);
  EXPECT_EQ(root.get_children(), (std::vector<Node*>{c, a, b}));
  // Negative indices count from the end, so -1 is the last place: C A B becomes A B C. get_child
  // reads -1 the same way, and an index past the end gives null.
  root.move_child(c, -1);
  EXPECT_EQ(root.get_children(), (std::vector<Node*>{a, b, c}));
  EXPECT_EQ(b->get_index(), 1);
  EXPECT_EQ(root.get_child(-1), c);
  EXPECT_EQ(root.get_child(3), nullptr);
}

TEST(NodeOwner, OwnersAboveALeavingSubtreeAreDropped) {
  LogCapture logs;
  Node scene("Scene");
  Node* body = scene.add_child(std::make_unique<Node>("Body"));
  Node* arm = body->add_child(std::make_unique<Node>("Arm"));
  body->set_owner(&scene);
  arm->set_owner(body);
  arm->set_owner(arm);  // not an ancestor: refused
  // A refused owner leaves the earlier one in place and logs one error.
  EXPECT_EQ(arm->get_owner(), body);
  EXPECT_EQ(logs.count(LogLevel::ERROR), 1u);

  // `out` keeps the removed subtree alive while `body` and `arm` are read below. The body's owner
  // is the scene it has just left, so that link is cleared rather than left pointing outside the
  // subtree.
  std::unique_ptr<Node> out = scene.remove_child(body);
  EXPECT_EQ(body->get_owner(), nullptr);
  EXPECT_EQ(arm->get_owner(), body);  // inside the subtree: kept
}

TEST(NodeMeta, SetGetRemove) {
  Node n;
  EXPECT_FALSE(n.has_meta("zone"));
  // The fallback is returned without being stored; the name counts as present once set_meta has
  // run.
  EXPECT_EQ(n.get_meta("zone", 7).get_int(), 7);
  n.set_meta("zone", 2);
  n.set_meta("generated_step", true);
  EXPECT_EQ(n.get_meta("zone").get_int(), 2);
  EXPECT_TRUE(n.get_meta("generated_step").get_bool());
  n.remove_meta("zone");
  EXPECT_FALSE(n.has_meta("zone"));
}

TEST(NodeGroups, JoiningOrderCopiesAndLeaving) {
  SceneTree tree;
  Node* root = tree.get_root();
  Node* c = root->add_child(std::make_unique<Node>("C"));
  Node* a = root->add_child(std::make_unique<Node>("A"));
  auto b_owned = std::make_unique<Node>("B");
  b_owned->add_to_group("enemies");  // joins the tree's list when it enters
  a->add_to_group("enemies");
  c->add_to_group("enemies");
  Node* b = root->add_child(std::move(b_owned));
  // The list follows the order of joining, not of the tree, which would be C, A, B. B was put in
  // the group first but joins the tree's list on entering, after A and C.
  EXPECT_EQ(tree.get_nodes_in_group("enemies"), (std::vector<Node*>{a, c, b}));

  // Freeing members while walking the copy is safe.
  for (Node* n : tree.get_nodes_in_group("enemies")) n->free();
  EXPECT_TRUE(tree.get_nodes_in_group("enemies").empty());
  // A group disappears with its last member.
  EXPECT_FALSE(tree.has_group("enemies"));

  Node* d = root->add_child(std::make_unique<Node>("D"));
  d->add_to_group("grenades");
  std::unique_ptr<Node> out = root->remove_child(d);
  EXPECT_TRUE(out->is_in_group("grenades"));  // membership stays with the node
  EXPECT_EQ(tree.get_first_node_in_group("grenades"), nullptr);
}

TEST(NodeLifetime, QueueFreeDeletesAtTheEndOfTheFrame) {
  Journal j;  // outlives the tree, whose teardown still writes to it
  SceneTree tree;
  auto* a = tree.get_root()->add_child(probe("A", &j));
  tree.get_root()->add_child(probe("B", &j));
  // Turns invalid when the node is deleted, so the check after the frame needn't touch the raw
  // pointer.
  Weak<Node> weak_a = a;
  a->on_process = [&](double) {
    a->queue_free();
    a->queue_free();  // a second call does nothing
    EXPECT_TRUE(a->is_queued_for_deletion());
  };
  // Queued before the frame begins, yet it runs at the frame's end, after both process calls and
  // just ahead of the deletion.
  tree.call_deferred([&] { j.push_back("deferred"); });

  tree.step(0.0);
  EXPECT_FALSE(weak_a.is_valid());
  EXPECT_EQ(only(j, "process"), (Journal{"process A", "process B"}));  // still processed this frame
  EXPECT_EQ(j.back(), "exit A");
  EXPECT_EQ(j[j.size() - 2], "deferred");  // deferred calls first, then deletions
}

TEST(NodeLifetime, FreeingALaterNodeDuringProcessSkipsIt) {
  Journal j;  // outlives the tree, whose teardown still writes to it
  SceneTree tree;
  auto* a = tree.get_root()->add_child(probe("A", &j));
  auto* b = tree.get_root()->add_child(probe("B", &j));
  tree.get_root()->add_child(probe("C", &j));
  // Deletes B at once, in the middle of the pass that would reach it next. The pass must notice
  // this and go on with C; `b` must not be used after this line.
  a->on_process = [&](double) { b->free(); };
  tree.step(0.0);
  EXPECT_EQ(only(j, "process"), (Journal{"process A", "process C"}));
}

TEST(NodeLifetime, FreeWhileTheParentWalksItsChildrenIsQueued) {
  Journal j;  // outlives the tree, whose teardown still writes to it
  SceneTree tree;
  auto parent = probe("P", &j);
  auto* a = parent->add_child(probe("A", &j));
  // The parent is still going through its children to make them ready, so free() here queues the
  // deletion instead of pulling a child out of the list being walked. That's why `a` can still be
  // read after add_child.
  a->on_ready = [&] { a->free(); };
  tree.get_root()->add_child(std::move(parent));
  EXPECT_TRUE(a->is_queued_for_deletion());
  tree.step(0.0);
  // Looked up by path, because `a` itself has been deleted by the end of the step.
  EXPECT_EQ(tree.get_root()->get_node("P/A"), nullptr);
}

}  // namespace
}  // namespace eng
