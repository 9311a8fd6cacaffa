#pragma once
// Small scenes for the physics tests: boxes, bodies and a recorder of contacts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/physics.h"

namespace vg::test {

// Writes every contact notification its object receives as one line.
struct ContactLog : Component {
  std::vector<std::string>* out = nullptr;
  std::string tag;
  int enters = 0, stays = 0, exits = 0;
  int triggerEnters = 0, triggerStays = 0, triggerExits = 0;
  Collision lastCollision;
  std::vector<ContactPoint> lastContacts;
  bool printPoints = false;

  void Note(const char* what, const std::string& other, const Collision* c = nullptr) {
    if (!out) return;
    std::string line = tag + " " + what + " " + other;
    if (printPoints && c)
      for (const ContactPoint& p : c->contacts) {
        char buf[160];
        std::snprintf(buf, sizeof buf, " (%a %a %a | %a %a %a)", p.point.x, p.point.y, p.point.z, p.normal.x,
                      p.normal.y, p.normal.z);
        line += buf;
      }
    out->push_back(line);
  }
  void Keep(const Collision& c) {
    lastCollision = c;
    lastContacts.assign(c.contacts.begin(), c.contacts.end());
    lastCollision.contacts = lastContacts;
  }
  void OnCollisionEnter(const Collision& c) override {
    ++enters;
    Keep(c);
    Note("enter", c.gameObject->name, &c);
  }
  void OnCollisionStay(const Collision& c) override {
    ++stays;
    Keep(c);
    if (printPoints) Note("stay", c.gameObject->name, &c);
  }
  void OnCollisionExit(const Collision& c) override {
    ++exits;
    Note("exit", c.gameObject->name);
  }
  void OnTriggerEnter(Collider& o) override {
    ++triggerEnters;
    Note("trigger-enter", o.gameObject()->name);
  }
  void OnTriggerStay(Collider&) override { ++triggerStays; }
  void OnTriggerExit(Collider& o) override {
    ++triggerExits;
    Note("trigger-exit", o.gameObject()->name);
  }
};

// Moves its object at a constant velocity, once per frame after the per-frame
// updates, the way the track moves its segments.
struct FrameMover : Component {
  Vec3 velocity{};
  void LateUpdate() override { transform().Translate(velocity * Time().deltaTime); }
};

class PhysicsScene : public ::testing::Test {
 protected:
  std::vector<std::string> log;  // outlives the world: teardown still tells exits
  World world;
  PhysicsWorld* physics = world.AddSubsystem<PhysicsWorld>();

  Object* Box(const std::string& name, Vec3 pos, Vec3 size, Object* parent = nullptr, int layer = 0) {
    Object* o = world.CreateObject(name, parent);
    o->layer = layer;
    o->transform.localPosition = pos;
    o->AddComponent<BoxCollider>()->size = size;
    return o;
  }
  Rigidbody* Body(Object* o, bool kinematic = false, bool gravity = true) {
    auto* rb = o->AddComponent<Rigidbody>();
    rb->isKinematic = kinematic;
    rb->useGravity = gravity;
    return rb;
  }
  ContactLog* Watch(Object* o, const std::string& tag = "") {
    auto* l = o->AddComponent<ContactLog>();
    l->out = &log;
    l->tag = tag.empty() ? o->name : tag;
    return l;
  }
  // One frame of exactly one physics step.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) world.Step(0.02f);
  }
  void Frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) world.Step(dt);
  }
};

}  // namespace vg::test
