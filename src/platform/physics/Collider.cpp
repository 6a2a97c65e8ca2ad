/*
 * Enabling attaches the collider to the shared world; disabling, destroying or destructing it
 * detaches, harmlessly when repeated.
 */
#include "platform/physics/Collider.h"

#include "platform/physics/Physics.h"

namespace ps {

Collider::~Collider() { Physics::Detach(*this); }

void Collider::OnEnable() { Physics::Attach(*this); }

void Collider::OnDisable() { Physics::Detach(*this); }

void Collider::OnDestroy() { Physics::Detach(*this); }

}  // namespace ps
