// The contact phase of the world step and the contact cache.
#include "physics/multibody_system.h"

void MultibodySystemImpl::GenerateContacts() {}
void MultibodySystemImpl::StoreContactCache() {}
