// NSObject: the type every Foundation object shares for CFGetTypeID.
#include <Foundation/NSObject.h>

CFTypeID NSObject::typeID() const {
  static const CFTypeID foundationObjectTypeID = CFRuntimeRegisterTypeID();
  return foundationObjectTypeID;
}
