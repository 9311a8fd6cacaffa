// The world's typed events: listeners in order, only of their type, never after their
// component is destroyed, and safe to publish, subscribe and destroy from inside a handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"

namespace {

using vg::Component;
using vg::World;

struct Scored {
  int points;
};
struct Crashed {};

struct Listener : Component {
  std::vector<std::string>* log = nullptr;
  std::string tag;
  void Awake() override {
    Listen<Scored>([this](const Scored& e) { log->push_back(tag + " " + std::to_string(e.points)); });
  }
};

Listener* AddListener(World& world, std::vector<std::string>& log, const std::string& tag) {
  World::BuildScope scope(world);  // Awake after the fields are set
  auto* l = world.CreateObject(tag)->AddComponent<Listener>();
  l->log = &log;
  l->tag = tag;
  return l;
}

TEST(EventsTest, ListenersHearTheirTypeInTheOrderTheySubscribed) {
  World world;
  std::vector<std::string> log;
  AddListener(world, log, "a");
  AddListener(world, log, "b");
  world.events().Publish(Crashed{});
  world.events().Publish(Scored{3});
  EXPECT_EQ(log, (std::vector<std::string>{"a 3", "b 3"}));
  EXPECT_TRUE(world.events().HasListeners<Scored>());
  EXPECT_FALSE(world.events().HasListeners<Crashed>());
}

TEST(EventsTest, ASubscriptionOutlivingItsSubscriberIsNeverCalled) {
  World world;
  std::vector<std::string> log;
  Listener* gone = AddListener(world, log, "object destroyed");
  Listener* child = AddListener(world, log, "child of a destroyed object");
  child->gameObject()->SetParent(gone->gameObject());
  Listener* alone = AddListener(world, log, "component destroyed");
  Listener* quiet = AddListener(world, log, "stopped");
  AddListener(world, log, "kept");
  world.Destroy(gone->gameObject());
  world.Destroy(alone);
  quiet->StopListening();
  // Marked but not yet freed (that happens at the end of the frame): already silent.
  world.events().Publish(Scored{1});
  world.Step(0.01f);
  // Freed: the hub still held their subscriptions and must not touch them.
  world.events().Publish(Scored{2});
  EXPECT_EQ(log, (std::vector<std::string>{"kept 1", "kept 2"}));
}

TEST(EventsTest, HandlersMayPublishSubscribeAndDestroy) {
  World world;
  std::vector<std::string> log;
  struct Chain : Component {
    std::vector<std::string>* log = nullptr;
    Component* victim = nullptr;
    std::vector<std::string>* lateLog = nullptr;
    void Hook() {
      Listen<Crashed>([this](const Crashed&) {
        log->push_back("crash");
        world().events().Publish(Scored{10});  // delivered at once, inside this one
        if (victim) world().Destroy(victim->gameObject());
        victim = nullptr;
        Listen<Crashed>([this](const Crashed&) { lateLog->push_back("late"); });
      });
    }
  };
  auto* chain = world.CreateObject("chain")->AddComponent<Chain>();
  AddListener(world, log, "scorer");
  Listener* victim = AddListener(world, log, "victim");
  std::vector<std::string> late;
  chain->log = &log;
  chain->victim = victim;
  chain->lateLog = &late;
  chain->Hook();
  victim->Listen<Crashed>([&log](const Crashed&) { log.push_back("victim heard the crash"); });

  world.events().Publish(Crashed{});
  // The victim heard the inner score before it was destroyed, then nothing; the listener
  // added during the crash did not hear it.
  EXPECT_EQ(log, (std::vector<std::string>{"crash", "scorer 10", "victim 10"}));
  EXPECT_TRUE(late.empty());
  world.Step(0.01f);
  log.clear();
  world.events().Publish(Crashed{});
  EXPECT_EQ(late, (std::vector<std::string>{"late"}));
}

}  // namespace
