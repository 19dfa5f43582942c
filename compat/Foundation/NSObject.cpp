// NSObject: the type every Foundation object shares for CFGetTypeID, and class names.
#include <Foundation/NSObject.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

CFTypeID NSObject::typeID() const {
  static const CFTypeID foundationObjectTypeID = CFRuntimeRegisterTypeID();
  return foundationObjectTypeID;
}

std::string NSObject::className() const {
  const char *mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  const size_t scope = name.rfind("::");
  return scope == std::string::npos ? name : name.substr(scope + 2);
}
